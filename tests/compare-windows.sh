#!/usr/bin/env bash
# Runs the Linux programs and the Windows programs (under Wine) on the same
# inputs and answers, each in a folder of its own, and checks that both
# leave the same files, print the same bytes and end with the same exit
# codes: the benchmark corpus at 20,000 entries and a set of hostile inputs.
#
# usage: tests/compare-windows.sh LINUX_BUILD WINDOWS_BUILD
# (Wine's prefix and server are the caller's: see tests/windows-suite.sh.)
set -euo pipefail
source_dir=$(cd "$(dirname "$0")/.." && pwd)
linux=$(cd "$1" && pwd)
windows=$(cd "$2" && pwd)
work="$windows/compare"
rm -rf "$work"
mkdir -p "$work/inputs"
mapfile -t tools < <(sed -n 's/^\([a-z]\+\).*/\1/p' "$source_dir/programs.txt")
failures=0

# The inputs: the corpus, and files made from it and from the sample.
"$linux/make_corpus" 20000 "$work/inputs" >/dev/null
inputs="$work/inputs"
(cd "$inputs" && cp "$linux/textpack" . && ./textpack -q script.txt </dev/null >/dev/null && rm textpack)
head -c 100000 "$inputs/script.bin" >"$inputs/cut.bin"
head -c 3 "$inputs/script.bin" >"$inputs/tiny.bin"
printf '\xEF\xBB\xBF0000\tA \xE7\x8c\xab and \\l\xE7\x8c\xab\r\n0001\tbad \\q escape\r\n' >"$inputs/missing.txt"
cp "$source_dir/examples/sample.bin" "$inputs/sample.bin"
cp "$inputs/sample.bin" "$inputs/named.txt"  # a binary whose output name names it

# run_case NAME STDIN TOOL WORD...: runs TOOL with the words in both folders.
run_case() {
  local name=$1 input=$2 tool=$3
  shift 3
  local side
  for side in linux windows; do
    local dir="$work/$name/$side"
    mkdir -p "$dir"
    cp -P "$inputs"/* "$dir/"
    if [ "$side" = linux ]; then
      cp "$linux/$tool" "$dir/"
      (cd "$dir" && printf '%s' "$input" | "./$tool" "$@" >"../$side.out" 2>"../$side.err"; echo $? >"../$side.code") || true
      rm "$dir/$tool"
    else
      cp "$windows/$tool.exe" "$dir/"
      (cd "$dir" && printf '%s' "$input" | "$source_dir/tests/wine-run.sh" "./$tool.exe" "$@" >"../$side.out" 2>"../$side.err"; echo $? >"../$side.code") || true
      rm "$dir/$tool.exe"
    fi
  done
  local same=yes part
  for part in out err code; do cmp -s "$work/$name/linux.$part" "$work/$name/windows.$part" || same="no: standard $part"; done
  # The files left: the same names, the same kinds, the same bytes.
  if [ "$same" = yes ]; then
    local listing_linux listing_windows
    listing_linux=$(cd "$work/$name/linux" && find . -printf '%p %y\n' | sort)
    listing_windows=$(cd "$work/$name/windows" && find . -printf '%p %y\n' | sort)
    if [ "$listing_linux" != "$listing_windows" ]; then
      same="no: the files left"
    else
      local file
      while read -r file; do
        cmp -s "$work/$name/linux/$file" "$work/$name/windows/$file" || same="no: $file"
      done < <(cd "$work/$name/linux" && find . -type f)
    fi
  fi
  if [ "$same" = yes ]; then
    echo "same: $name"
  else
    echo "DIFFERENT ($same): $name"
    failures=$((failures + 1))
  fi
}

export SOURCE_DATE_EPOCH=0
run_case pack-corpus "" textpack script.txt
run_case dump-corpus "" textdump -q script.bin
run_case condense-corpus "" shrinkwell script.bin
# textcheck names the language files that it finds beside itself by the
# program's own path, which Wine gives as a full Windows path: -L names
# them the same way on both sides.
run_case check-corpus "" textcheck --sizes -L japanese.txt script.txt
run_case po-extract-corpus "" textpo extract -o script.pot script.txt
run_case dump-cut "" textdump cut.bin
run_case dump-tiny "" textdump tiny.bin
run_case condense-cut "" shrinkwell cut.bin
run_case condense-tiny "" shrinkwell tiny.bin
run_case pack-missing-glyphs "" textpack missing.txt
run_case check-missing-glyphs "" textcheck -L japanese.txt missing.txt
run_case dump-output-names-input "" textdump named.txt
run_case dump-output-names-input-answered $'other.txt\n' textdump named.txt
for tool in textdump textpack shrinkwell; do
  run_case "$tool-input-ends-at-once" "" "$tool"
  run_case "$tool-input-ends-after-a-wrong-name" $'nothing-here\n' "$tool"
done
printf '0000\tno mark\r\n' >"$inputs/nomark.txt"
run_case pack-without-mark-input-ends "" textpack nomark.txt
run_case condense-output-names-input "" shrinkwell sample.bin -Osample.bin
run_case condense-log-names-input "" shrinkwell sample.bin -Lsample.bin
run_case condense-count-beyond-32-bits "" shrinkwell sample.bin /E4294967308
run_case condense-negative-count-beyond-32-bits "" shrinkwell sample.bin -E-4294967308
run_case pack-without-mark-answered-y $'y\n' textpack nomark.txt
run_case pack-without-mark-answered-n $'n\n' textpack nomark.txt
# A failed write: the output is a link to a device that is always full.
ln -s /dev/full "$inputs/sample_slim.bin"
run_case condense-full-disk "" shrinkwell sample.bin
rm "$inputs/sample_slim.bin"
ln -s /dev/full "$inputs/sample.txt"
run_case dump-full-disk "" textdump sample.bin
rm "$inputs/sample.txt"

if [ "$failures" -gt 0 ]; then
  echo "$failures cases differ between the Linux and the Windows programs"
  exit 1
fi
echo "The Linux and the Windows programs agree on every case."
