#!/usr/bin/env bash
# Installs what a make command needs when it is missing, and nothing more:
#   setup.sh demo      the compiler, CMake and make (`make demo`, `make install`)
#   setup.sh windows   and the MinGW-w64 cross compiler, GoogleTest's sources
#                      and Wine (`make windows`, `make windows-test`)
#   setup.sh web       and Debian's emscripten, Node.js, npm and Chromium
#                      (`make web`, `make web-test`)
#   setup.sh screenshot  and a font of Japanese characters, for the
#                      README's picture of the page (`make web-screenshot`)
#   setup.sh test      everything that `make test` runs: all of the above,
#                      GoogleTest, clang for the sanitizers and the fuzz
#                      targets, gettext and three PO libraries (polib,
#                      babel and translate-toolkit; the test installs two
#                      more from npm), Unicode's character database
#                      (unicode-data, for the line-breaking table and its
#                      test), and zip, unzip and groff for the release
#                      archives
# As root it installs Debian's packages; otherwise it names the one command
# to run.
set -euo pipefail
missing=()
need() { command -v "$1" >/dev/null 2>&1 || missing+=("$2"); }
demo() {
  need cmake cmake
  need g++ g++
  need make make
}
windows() {
  demo
  need x86_64-w64-mingw32-g++-posix g++-mingw-w64-x86-64-posix
  [ -e /usr/src/googletest/CMakeLists.txt ] || missing+=(googletest)
  need wine wine
  [ -e /usr/lib/wine/wine64 ] || missing+=(wine64)
}
web() {
  demo
  need emcc emscripten  # with the Node.js modules it runs on
  need node nodejs
  need npm npm
  need chromium chromium
}
screenshot() {
  web
  [ -e /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf ] || missing+=(fonts-ipafont-gothic)
}
dist() {
  windows
  web
  need zip zip
  need unzip unzip
  [ -e /usr/share/groff/current/font/devhtml/DESC ] || missing+=(groff)  # the manual pages as HTML
}
everything() {
  dist
  [ -e /usr/include/gtest/gtest.h ] || missing+=(libgtest-dev)
  need clang++ clang
  need msgfmt gettext  # the reference for textpo's PO files
  # PO libraries of the platforms, which read textpo's catalogues in its
  # tests; the JavaScript ones come from npm (tests/po-libraries).
  [ -e /usr/lib/python3/dist-packages/polib.py ] || missing+=(python3-polib)
  [ -e /usr/lib/python3/dist-packages/babel/messages/pofile.py ] || missing+=(python3-babel)
  [ -e /usr/lib/python3/dist-packages/translate/storage/po.py ] || missing+=(translate-toolkit)
  # Unicode's LineBreak.txt and LineBreakTest.txt, for the line-breaking table and its test.
  [ -e /usr/share/unicode/auxiliary/LineBreakTest.txt ] || missing+=(unicode-data)
}
case "${1:-test}" in
  demo) demo ;;
  windows) windows ;;
  web) web ;;
  screenshot) screenshot ;;
  dist) dist ;;
  test) everything ;;
  *) echo "usage: setup.sh demo|windows|web|screenshot|dist|test" >&2; exit 2 ;;
esac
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
