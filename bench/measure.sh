# Sourced by the comparison scripts: the best and the largest of figures, and a command timed
# with GNU time. The sourcing script sets `tmp` to a folder of its own first.

# best SO_FAR NEW: the smaller figure (SO_FAR empty: none yet).
best() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 < a + 0) ? b : a }'; }
# most SO_FAR NEW: the larger figure.
most() { awk -v a="$1" -v b="$2" 'BEGIN { print (a == "" || b + 0 > a + 0) ? b : a }'; }

# measure COMMAND...: runs the command under GNU time, its output dropped, and sets `seconds`
# (wall time, %e) and `kib` (maximum resident set in KiB, %M). Info-ZIP zip packs a folder run
# inside it: `measure env -C FOLDER zip ...`.
measure() {
  /usr/bin/time -f "%e %M" -o "$tmp/time" "$@" > /dev/null
  read -r seconds kib < "$tmp/time"
}
