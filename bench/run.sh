#!/usr/bin/env bash
# The benchmark: builds a game-like corpus at four sizes, runs the tools on
# it, checks their outputs, and prints wall time, peak memory, throughput,
# instruction counts (where valgrind is installed), and the system calls that
# read and write and the bytes read from the input (where strace is).
#
# textpack, textdump and shrinkwell run at every size; textcheck and textpo,
# whose work is textpack's and shrinkwell's plus their own, and textwrap at
# the two smaller ones.
#
# usage: bench/run.sh [BUILD_FOLDER]   (the folder of a Release build)
set -euo pipefail
build=$(cd "${1:-build-release}" && pwd)
source_dir=$(cd "$(dirname "$0")/.." && pwd)
sizes=(20000 80000 250000 1000000)
small_sizes=(20000 80000)
have_time=$([ -x /usr/bin/time ] && echo yes || echo no)
have_valgrind=$(command -v valgrind >/dev/null && echo yes || echo no)
have_strace=$(command -v strace >/dev/null && echo yes || echo no)

# Runs a tool in its folder, reading INPUT; prints "seconds kilobytes
# instructions reads writes bytes-read-from-INPUT".
measure() {
  local input=$1
  shift
  local wall rss instructions=n/a reads=n/a writes=n/a input_bytes=n/a
  if [ "$have_time" = yes ]; then
    read -r wall rss < <(/usr/bin/time -f "%e %M" "$@" </dev/null 2>&1 >/dev/null | tail -n 1)
  else
    local start end
    start=$(date +%s.%N)
    "$@" </dev/null >/dev/null 2>&1
    end=$(date +%s.%N)
    wall=$(echo "$end - $start" | bc)
    rss=n/a
  fi
  if [ "$have_valgrind" = yes ]; then
    instructions=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" </dev/null 2>&1 >/dev/null |
      sed -n 's/.*Collected : \([0-9]*\).*/\1/p')
  fi
  if [ "$have_strace" = yes ]; then
    # -y names each descriptor's file, so that the reads of the input can be
    # told from those of the language files.
    local log
    log=$(mktemp)
    strace -f -y -o "$log" -e trace=read,pread64,readv,preadv,write,pwrite64,writev,pwritev \
      "$@" </dev/null >/dev/null 2>&1 || true
    read -r reads writes input_bytes < <(awk -v input="/$input>" '
      { sub(/^[0-9]+ +/, "") }
      /^(read|pread64|readv|preadv)\(/ {
        reads++
        if (index($0, input) && $NF ~ /^[0-9]+$/) bytes += $NF
      }
      /^(write|pwrite64|writev|pwritev)\(/ { writes++ }
      END { printf "%d %d %d\n", reads, writes, bytes }' "$log")
    rm -f "$log"
  fi
  echo "$wall $rss $instructions $reads $writes $input_bytes"
}

in_list() {
  local item=$1
  shift
  for x in "$@"; do [ "$x" = "$item" ] && return 0; done
  return 1
}

declare -A result
for n in "${sizes[@]}"; do
  dir="$build/bench/$n"
  rm -rf "$dir"
  mkdir -p "$dir"
  "$build/make_corpus" "$n" "$dir"
  while read -r tool _; do cp "$build/$tool" "$dir/"; done < <(grep '^[a-z]' "$source_dir/programs.txt")
  cd "$dir"
  # textpack writes script.bin; textdump reads a copy, so as not to replace
  # the script; shrinkwell condenses the compiled binary.
  ./textpack -q script.txt </dev/null
  cp script.bin dump.bin
  result[$n,textpack]="$(stat -c %s script.txt) $(measure script.txt ./textpack -q script.txt)"
  result[$n,textdump]="$(stat -c %s dump.bin) $(measure dump.bin ./textdump -q dump.bin)"
  result[$n,shrinkwell]="$(stat -c %s script.bin) $(measure script.bin ./shrinkwell script.bin)"

  # The outputs must be right: the dump gives the script back (a doubled
  # backslash comes back single), and the condensed file dumps the same.
  sed 's/\\\\/\\/g' script.txt | cmp -s - dump.txt || { echo "textpack/textdump round trip differs at N=$n"; exit 1; }
  cp script_slim.bin slim.bin
  ./textdump -q slim.bin </dev/null
  cmp -s dump.txt slim.txt || { echo "the condensed file dumps differently at N=$n"; exit 1; }

  if in_list "$n" "${small_sizes[@]}"; then
    result[$n,textcheck]="$(stat -c %s script.txt) $(measure script.txt ./textcheck -q script.txt)"
    # textpo: the template of the script, and a catalogue in which every text
    # is its own translation (gettext's msgen) applied to it.
    export SOURCE_DATE_EPOCH=0
    ./textpo extract -o script.pot script.txt
    msgen -o script.po script.pot
    result[$n,textpo-extract]="$(stat -c %s script.txt) $(measure script.txt ./textpo extract -o script.pot script.txt)"
    result[$n,textpo-apply]="$(stat -c %s script.po) $(measure script.po ./textpo apply -o applied.txt script.po script.txt)"
    # textwrap: every entry broken to a text box of 24 columns.
    result[$n,textwrap]="$(stat -c %s script.txt) $(measure script.txt ./textwrap -w 24 -o wrapped.txt script.txt)"
    cmp -s applied.txt script.txt || { echo "textpo's round trip differs at N=$n"; exit 1; }
    # Where textwrap tells nothing, textcheck finds no line too long.
    ./textwrap -w 24 -o wrapped.txt script.txt 2>wrap.err || true
    if [ ! -s wrap.err ] && grep -q "of --max-columns" < <(./textcheck --max-columns 24 wrapped.txt || true); then
      echo "a line that textwrap wrapped passes 24 columns at N=$n"
      exit 1
    fi
    # textcheck's sizes are those of the files that textpack and shrinkwell wrote.
    expected="script.txt: $n entries, $(stat -c %s script.bin) bytes packed, $(stat -c %s script_slim.bin) bytes condensed"
    ./textcheck -q script.txt | grep -qF "$expected" || { echo "textcheck's sizes differ at N=$n"; exit 1; }
  fi
  echo "N=$n: outputs checked ($(stat -c %s script.bin) bytes condensed to $(stat -c %s script_slim.bin))"
  cd - >/dev/null
done

printf '\n%-14s %7s %10s %8s %9s %8s %13s %8s %7s %7s %9s\n' tool N "input B" "wall s" "peak KiB" "MB/s" \
  instructions "instr/B" reads writes "read/in"
for tool in textpack textdump shrinkwell textcheck textpo-extract textpo-apply textwrap; do
  for n in "${sizes[@]}"; do
    [ -n "${result[$n,$tool]:-}" ] || continue
    read -r bytes wall rss instructions reads writes input_bytes <<<"${result[$n,$tool]}"
    rate=$(awk -v b="$bytes" -v t="$wall" 'BEGIN { if (t > 0) printf "%.1f", b / t / 1e6; else print "fast" }')
    per_byte=$(awk -v i="$instructions" -v b="$bytes" 'BEGIN { if (i ~ /^[0-9]+$/) printf "%.1f", i / b; else print "n/a" }')
    read_ratio=$(awk -v r="$input_bytes" -v b="$bytes" 'BEGIN { if (r ~ /^[0-9]+$/) printf "%.2f", r / b; else print "n/a" }')
    printf '%-14s %7s %10s %8s %9s %8s %13s %8s %7s %7s %9s\n' "$tool" "$n" "$bytes" "$wall" "$rss" "$rate" \
      "$instructions" "$per_byte" "$reads" "$writes" "$read_ratio"
  done
done

# Growth of each tool's counts over two steps of four times the input.
growth() {
  local from=$1 to=$2
  printf '\nGrowth from N=%s to N=%s (4 times the input):\n' "$from" "$to"
  for tool in textpack textdump shrinkwell textcheck textpo-extract textpo-apply textwrap; do
    [ -n "${result[$from,$tool]:-}" ] && [ -n "${result[$to,$tool]:-}" ] || continue
    read -r _ small_wall _ small_instr _ <<<"${result[$from,$tool]}"
    read -r _ large_wall _ large_instr _ <<<"${result[$to,$tool]}"
    awk -v tool="$tool" -v sw="$small_wall" -v lw="$large_wall" -v si="$small_instr" -v li="$large_instr" 'BEGIN {
      time = (sw > 0) ? sprintf("%.2f", lw / sw) : "n/a";
      instr = (si ~ /^[0-9]+$/) ? sprintf("%.2f", li / si) : "n/a";
      printf "%-14s time x%s, instructions x%s\n", tool, time, instr }'
  done
}
growth 20000 80000
growth 250000 1000000
