#!/usr/bin/env bash
# Where the libraries keep their windows' places: a host of another name opens and closes
# both, once on the offscreen platform (nothing may be kept) and once on a display of its own
# (the places go to Stowlark.ini). Arguments: the host, Marrowby.so, Tessil.so.
set -eu
host="$1" editor="$2" settings="$3"
dir=$(mktemp -d)
xvfb=""
trap '[ -z "$xvfb" ] || kill "$xvfb"; rm -rf "$dir"' EXIT
cp "$host" "$dir/marrowby_host"
cp "$editor" "$dir/Marrowby.so"
cp "$settings" "$dir/Tessil.so"
test_case=--gtest_filter=LibraryHost.TheLibrariesKeepTheirPlacesOnlyWhereSomebodyPlacedThem

QT_QPA_PLATFORM=offscreen timeout 60 "$dir/marrowby_host" "$test_case"

command -v Xvfb > /dev/null || { echo "FAILED: Xvfb is needed (scripts/setup installs it)"; exit 1; }
# A display of its own: Xvfb picks a free number and writes it to descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$dir/display" 2> /dev/null &
xvfb=$!
for _ in $(seq 100); do [ -s "$dir/display" ] && break; sleep 0.1; done
[ -s "$dir/display" ] || { echo "FAILED: Xvfb did not start"; exit 1; }
DISPLAY=":$(cat "$dir/display")" QT_QPA_PLATFORM=xcb timeout 60 "$dir/marrowby_host" "$test_case"
