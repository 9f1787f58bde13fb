#!/usr/bin/env bash
# Installs the programs of a build folder into a scratch prefix and takes a
# translator's first steps with them in an empty folder: started by their
# names from PATH and by their full paths, they find the language files in
# PREFIX/share/wrenfall-text-tools and take every name from the folder that
# they were started in.
#
# usage: tests/install-test.sh BUILD_FOLDER WORK_FOLDER
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=$1
work=$2
rm -rf "$work"
mkdir -p "$work/empty"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
prefix=$(cd "$work/prefix" && pwd)
programs=$(ls "$prefix/bin")
cd "$work/empty"
cp "$source_dir/examples/sample.bin" game.bin
cp "$source_dir/examples/quest.txt" quest.txt

# By their names, from PATH.
export PATH="$prefix/bin:$PATH"
textdump -q game.bin </dev/null >/dev/null
cmp game.txt "$source_dir/examples/sample_dump.txt"
textcheck -q game.txt >/dev/null
mv game.bin original.bin
textpack -q game.txt </dev/null >/dev/null
cmp game.bin original.bin
shrinkwell game.bin </dev/null
[ -s game_slim.bin ]

# By their full paths.
rm game.txt
"$prefix/bin/textdump" -q game.bin </dev/null >/dev/null
cmp game.txt "$source_dir/examples/sample_dump.txt"
"$prefix/bin/textcheck" -q quest.txt >/dev/null
"$prefix/bin/textpo" extract -o quest.pot quest.txt 2>errors.txt
[ ! -s errors.txt ]  # the language files found: no warning of missing sizes
grep -q '^msgctxt' quest.pot
"$prefix/bin/textwrap" -w 24 -o quest-wrapped.txt quest.txt
[ -s quest-wrapped.txt ]

# Nothing was written beside the programs.
[ "$(ls "$prefix/bin")" = "$programs" ]
echo "the installed programs take a translator's first steps in an empty folder"
