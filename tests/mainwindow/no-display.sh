#!/usr/bin/env bash
# The program as cron starts it: no display, no Qt platform named, next to nothing in the
# environment. Unattended runs start on the offscreen platform and end by themselves.
set -eu
program=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$program" "$dir/Stowlark"
mkdir -p "$dir/Aliases/nightly"
run() { env -i HOME="$dir" PATH=/usr/bin:/bin timeout 60 "$dir/Stowlark" "$@"; }
main_window() { sed -n '/^\[MainWindow\]$/,/^\[/p' "$dir/Stowlark.ini"; }

run -S nosuch
main_window | grep -qx 'LastGroup='
main_window | grep -qx 'Visible=1'

run -B -S nightly
main_window | grep -qx 'LastGroup=nightly'
main_window | grep -qx 'Visible=0'
echo "ran and ended without a display"
