#!/usr/bin/env bash
# Installs what the page's test and benchmark drive the page with (see
# package.json beside this script) into WEB_BUILD/node, when it is missing
# or the list has changed; prints that folder's node_modules.
#
# usage: tests/web/node-modules.sh WEB_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
node_dir="$(cd "$1" && pwd)/node"
if ! cmp -s "$here/package.json" "$node_dir/package.json"; then
  mkdir -p "$node_dir"
  cp "$here/package.json" "$node_dir/"
  (cd "$node_dir" && npm install --no-audit --no-fund --loglevel=error >&2)
fi
echo "$node_dir/node_modules"
