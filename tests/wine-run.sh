#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of
# the build folder (WRENFALL_WINEPREFIX, set by tests/wine-start.sh), quietly.
set -euo pipefail
export WINEPREFIX="${WRENFALL_WINEPREFIX:-${WINEPREFIX:-$HOME/.wine}}"
export WINEDEBUG="${WINEDEBUG:--all}"
# A crash ends the program at once instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d}"

# The test lists are read at build time, a dozen test programs at once on a
# busy machine. A listing that was printed whole and then ended with a
# failure status has been seen once under Wine, which stopped the build for
# nothing that the tests hold; a listing is asked again, up to three times,
# each with its own time limit. Test runs are never repeated.
case " $* " in
*" --gtest_list_tests "*)
  for attempt in 1 2 3; do
    status=0
    listing=$(timeout 40 wine "$@") || status=$?
    if [ "$status" -eq 0 ]; then
      printf '%s\n' "$listing"
      exit 0
    fi
    echo "wine-run.sh: listing the tests of $1 ended with status $status (attempt $attempt of 3)" >&2
  done
  exit 1
  ;;
esac
exec wine "$@"
