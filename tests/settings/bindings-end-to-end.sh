# The main window with the built libraries: the test program runs as "Stowlark" in a folder
# of its own, beside Marrowby.so and Tessil.so.
# Usage: bindings-end-to-end.sh PROGRAM MARROWBY TESSIL [MODULE...]
set -e
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$1" "$dir/Stowlark"
cp "$2" "$dir/Marrowby.so"
cp "$3" "$dir/Tessil.so"
shift 3
for module in "$@"; do cp "$module" "$dir/"; done
QT_QPA_PLATFORM=offscreen "$dir/Stowlark"
