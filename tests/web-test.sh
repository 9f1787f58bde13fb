#!/usr/bin/env bash
# make web-test: drives the web page in Debian's Chromium, headless, through
# playwright-core (from npm, with no browser download), checks it with
# axe-core, and compares every file that the page gives with what the native
# programs write for the same inputs (see tests/web-test.mjs).
#
# usage: tests/web-test.sh WEB_BUILD NATIVE_BUILD
set -euo pipefail
web=$(cd "$1" && pwd)
native=$(cd "$2" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
node_modules=$(bash "$root/tests/web/node-modules.sh" "$web")
work="$web/web-test"
rm -rf "$work"
mkdir -p "$work"
WEB_TEST_NODE_MODULES="$node_modules" timeout 600 node "$root/tests/web-test.mjs" "$web/index.html" "$native" "$root/examples" "$work"
