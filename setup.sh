#!/usr/bin/env bash
# Installs what the build and the tests need when it is missing: `make demo`
# and `make test` run this first. As root it installs Debian's packages;
# otherwise it names the one command to run.
set -euo pipefail
missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
need cmake cmake
need g++ g++
need make make
need clang++ clang
need msgfmt gettext   # the reference for textpo's PO files
[ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
# The Windows programs: the cross compiler, GoogleTest's sources for the
# cross build, and Wine to run them.
need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
[ -e /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
need wine wine
[ -e /usr/lib/wine/wine64 ] || missing+=(wine64)
# make dist: the archives, and the manual pages as HTML.
need zip zip
need unzip unzip
[ -e /usr/share/groff/current/font/devhtml/DESC ] || missing+=(groff)
# make web and web-test: Debian's emscripten (with the Node.js modules it
# runs on), Node.js and npm, and Debian's Chromium for the page's test.
if [ "${1:-}" = web ]; then
  need emcc emscripten
  need node nodejs
  need npm npm
  need chromium chromium
fi
[ ${#missing[@]} -eq 0 ] && exit 0
if [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null 2>&1; then
  echo "setup: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y --no-install-recommends "${missing[@]}" ||
    { apt-get update && apt-get install -y --no-install-recommends "${missing[@]}"; }
else
  echo "setup: missing ${missing[*]}; install them with:" >&2
  echo "  sudo apt-get install ${missing[*]}" >&2
  exit 1
fi
