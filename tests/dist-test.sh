#!/usr/bin/env bash
# Unpacks each release archive of dist/ and runs the sample through the
# programs in it (the Windows ones under Wine): the sample binary dumps to
# the script beside it, which packs back to the same binary, which
# condenses, and textcheck passes it; the web archive holds the page.
#
# usage: tests/dist-test.sh WORK_FOLDER WEB_BUILD
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)
web_build=$(cd "$2" && pwd)
rm -rf "$work/unpacked"
mkdir -p "$work/unpacked"
source "$source_dir/tests/wine-start.sh" "$work"

# try FOLDER SUFFIX RUNNER...: the sample's round trip with one archive's programs.
try() {
  local folder=$1 suffix=$2
  shift 2
  cd "$folder"
  # The programs find the language files beside themselves, where the
  # archive puts them.
  [ -s japanese.txt ] && [ -s japaneselarge.txt ]
  cp examples/sample.bin examples/quest.txt .
  "$@" "./textdump$suffix" -q sample.bin </dev/null >/dev/null
  cmp sample.txt examples/sample_dump.txt
  mv sample.bin original.bin
  "$@" "./textpack$suffix" -q sample.txt </dev/null >/dev/null
  cmp sample.bin original.bin
  "$@" "./shrinkwell$suffix" sample.bin </dev/null
  [ -s sample_slim.bin ]
  "$@" "./textcheck$suffix" -q quest.txt >/dev/null
  "$@" "./textpo$suffix" extract -o quest.pot quest.txt
  [ -s quest.pot ]
  "$@" "./textwrap$suffix" -w 24 -o quest-wrapped.txt quest.txt
  [ -s quest-wrapped.txt ]
  for page in man/*.1; do [ -s "$page" ]; done
  # Every file that the README links to lies in the archive.
  local target
  while read -r target; do
    [ -e "$target" ] || { echo "README.md links to $target, which the archive lacks"; exit 1; }
  done < <(grep -o '](\([^)]*\))' README.md | sed 's/^](\(.*\))$/\1/' | grep -v '^[a-z]*://')
  cd - >/dev/null
  # Started by their full paths from another folder, the programs find the
  # language files beside themselves and take every name from that folder.
  local elsewhere="$folder-elsewhere"
  mkdir -p "$elsewhere"
  cd "$elsewhere"
  cp "$folder/examples/sample.bin" "$folder/examples/quest.txt" .
  "$@" "$folder/textdump$suffix" -q sample.bin </dev/null >/dev/null
  cmp sample.txt "$folder/examples/sample_dump.txt"
  "$@" "$folder/textcheck$suffix" -q sample.txt >/dev/null
  mv sample.bin original.bin
  "$@" "$folder/textpack$suffix" -q sample.txt </dev/null >/dev/null
  cmp sample.bin original.bin
  "$@" "$folder/shrinkwell$suffix" sample.bin </dev/null
  [ -s sample_slim.bin ]
  "$@" "$folder/textpo$suffix" extract -o quest.pot quest.txt 2>errors.txt
  [ ! -s errors.txt ]
  cd - >/dev/null
  echo "the archive of $(basename "$folder") runs the sample, in its folder and from another"
}

tar -C "$work/unpacked" -xzf "$source_dir"/dist/*-linux-x86_64.tar.gz
unzip -q -d "$work/unpacked" "$source_dir"/dist/*-windows-x86_64.zip
try "$(echo "$work"/unpacked/*-linux-x86_64)" ""
windows_folder=$(echo "$work"/unpacked/*-windows-x86_64)
for page in "$windows_folder"/man/*.1; do [ -s "${page%.1}.html" ]; done
try "$windows_folder" ".exe" "$source_dir/tests/wine-run.sh"
# The web archive: the page, one file, with the sample beside it (the page
# itself is driven by make web-test).
unzip -q -d "$work/unpacked" "$source_dir"/dist/*-web.zip
web_folder=$(echo "$work"/unpacked/*-web)
grep -q '<title>Wrenfall text tools</title>' "$web_folder/index.html"
cmp "$web_folder/index.html" "$web_build/index.html"
[ -s "$web_folder/examples/sample.bin" ]
echo "the archive of $(basename "$web_folder") holds the page"
