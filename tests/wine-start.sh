# Sourced by the scripts that run Windows programs under Wine: one Wine
# prefix in the folder given, and one Wine server kept alive until the script
# ends (so that no program pays Wine's start), then stopped.
#
# usage: source tests/wine-start.sh FOLDER
export WRENFALL_WINEPREFIX="$1/wine-prefix"
export WINEPREFIX="$WRENFALL_WINEPREFIX" WINEDEBUG=-all
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1 &
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
wineboot --init </dev/null >/dev/null 2>&1 || true
