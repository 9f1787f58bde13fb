#!/usr/bin/env bash
# Installs the JavaScript PO libraries of textpo's tests (see package.json
# beside this script) into BUILD/po-libraries, when they are missing or the
# list has changed; prints that folder's node_modules.
#
# usage: tests/po-libraries/node-modules.sh BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
node_dir="$(cd "$1" && pwd)/po-libraries"
if ! cmp -s "$here/package.json" "$node_dir/package.json" || [ ! -d "$node_dir/node_modules" ]; then
  mkdir -p "$node_dir"
  cp "$here/package.json" "$node_dir/"
  (cd "$node_dir" && npm install --no-audit --no-fund --loglevel=error >&2) || {
    rm -f "$node_dir/package.json"  # tried again next time
    exit 1
  }
fi
echo "$node_dir/node_modules"
