#!/usr/bin/env bash
# Runs a Windows program of the cross build under Wine, in a Wine prefix of
# the build folder (WRENFALL_WINEPREFIX, set by tests/wine-start.sh), quietly.
set -euo pipefail
export WINEPREFIX="${WRENFALL_WINEPREFIX:-${WINEPREFIX:-$HOME/.wine}}"
export WINEDEBUG="${WINEDEBUG:--all}"
# A crash ends the program at once instead of waiting in Wine's debugger.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-winedbg.exe=d}"
exec wine "$@"
