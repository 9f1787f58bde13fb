#!/usr/bin/env bash
# Builds the Windows test build and runs the whole suite under Wine: one
# Wine prefix inside the build folder, and one Wine server kept alive for the
# run (so that no test pays Wine's start) and stopped at its end.
#
# Then compares what the Windows and the Linux programs do on the same
# inputs (tests/compare-windows.sh), with the Linux programs of
# LINUX_BUILD_FOLDER, built here when they are missing.
#
# usage: tests/windows-suite.sh BUILD_FOLDER JOBS LINUX_BUILD_FOLDER
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$1
jobs=${2:-2}
linux_build=${3:-build}
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Release -DWRENFALL_TEST_FAULTS=ON \
  -DCMAKE_TOOLCHAIN_FILE="$source_dir/cmake/mingw-w64-x86_64.cmake"
build=$(cd "$build" && pwd)
source "$source_dir/tests/wine-start.sh" "$build"
# The test lists are read at build time by running the tests under Wine.
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")
cmake -S "$source_dir" -B "$linux_build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$linux_build" -j "$jobs" --target programs make_corpus
bash "$source_dir/tests/compare-windows.sh" "$linux_build" "$build"
