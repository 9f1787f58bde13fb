#!/usr/bin/env bash
# Runs the fuzz target of each program (programs.txt) and of the web page's
# workbench over its seed corpus
# (a regression set: every input once), then fuzzes it for the given number
# of seconds. New inputs go to the build folder; a crash leaves its input
# there and fails the run.
#
# usage: fuzz/run.sh BUILD_FOLDER SECONDS
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=$2
seeds=$(cd "$(dirname "$0")/corpus" && pwd)
# The programs' targets, then the web page's workbench.
for target in $(sed -n "s/^\([a-z][a-z]*\).*/\1/p" "$(dirname "$0")/../programs.txt") workbench; do
  work="$build/fuzz-corpus/$target"
  mkdir -p "$work" "$build/fuzz-artifacts"
  echo "== $target: seed corpus"
  "$build/${target}_fuzz" -runs=0 -timeout=10 "$seeds/$target" 2>&1 | tail -n 2
  echo "== $target: fuzzing for $seconds s"
  "$build/${target}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=0 -artifact_prefix="$build/fuzz-artifacts/$target-" \
    "$work" "$seeds/$target" 2>&1 | tail -n 2
done
