#!/usr/bin/env bash
# Writes the release archives into dist/: a Linux .tar.gz and a Windows .zip,
# each with the programs and our example language files beside them, the
# README with the picture it shows, the manual pages (in the zip also as
# HTML) and the sample in a folder of its own,
# and a web .zip with the page, to put on any static host or open from a
# folder. `make dist` runs this after building the programs and the page.
#
# usage: dist.sh LINUX_BUILD WINDOWS_BUILD WEB_BUILD
set -euo pipefail
cd "$(dirname "$0")"
linux=$1
windows=$2
web=$3
version=$("$linux/textpo" --version | awk '{print $NF}')  # as the programs report it
mapfile -t tools < <(sed -n 's/^\([a-z]\+\).*/\1/p' programs.txt)
mapfile -t shipped < <(grep -v '^#' examples/shipped.txt)  # "FILE beside" or "FILE examples"
rm -rf dist
mkdir -p dist/stage

# stage NAME SUFFIX BUILD: the folder of one archive.
stage() {
  local folder="dist/stage/$1"
  mkdir -p "$folder/man" "$folder/examples"
  local tool
  for tool in "${tools[@]}"; do cp "$3/$tool$2" "$folder/"; done
  cp README.md "$folder/"
  mkdir -p "$folder/web"
  cp web/screenshot.png web/workbench.png "$folder/web/"  # the README's pictures of the page
  for tool in "${tools[@]}"; do cp "man/$tool.1" "$folder/man/"; done
  # The language files beside the programs, which look for them there; the
  # other examples in a folder of their own.
  local line
  for line in "${shipped[@]}"; do
    case "${line##* }" in
      beside) cp "examples/${line% *}" "$folder/" ;;
      examples) cp "examples/${line% *}" "$folder/examples/" ;;
    esac
  done
}

linux_name="wrenfall-text-tools-$version-linux-x86_64"
stage "$linux_name" "" "$linux"
tar -C dist/stage --sort=name --mtime=@0 --owner=0 --group=0 --numeric-owner \
  -czf "dist/$linux_name.tar.gz" "$linux_name"

windows_name="wrenfall-text-tools-$version-windows-x86_64"
stage "$windows_name" ".exe" "$windows"
for tool in "${tools[@]}"; do
  groff -man -Thtml "man/$tool.1" >"dist/stage/$windows_name/man/$tool.html"
done
(cd dist/stage && find "$windows_name" -exec touch -d @0 {} + && zip -qrX "../$windows_name.zip" "$windows_name")
web_name="wrenfall-text-tools-$version-web"
mkdir -p "dist/stage/$web_name/examples"
cp "$web/index.html" "dist/stage/$web_name/"
for line in "${shipped[@]}"; do cp "examples/${line% *}" "dist/stage/$web_name/examples/"; done
(cd dist/stage && find "$web_name" -exec touch -d @0 {} + && zip -qrX "../$web_name.zip" "$web_name")
rm -rf dist/stage
ls -l dist
