#!/usr/bin/env bash
# Writes a global log of the size given (200 MB by default) in blocks as runs write them:
# a block per run of about 90 lines, each file's line among them, framed by asterisks.
# Usage: bench/make-large-log.sh FILE [MEGABYTES]
set -euo pipefail
out=$1
megabytes=${2:-200}
python3 - "$out" "$megabytes" <<'PY'
import sys
out, limit = sys.argv[1], int(sys.argv[2]) * 1000 * 1000
frame = "*" * 72 + "\n"
with open(out, "w", newline="\n") as log:
    log.write("Stowlark - 1.6\n" + frame)
    written, run = 0, 0
    while written < limit:
        run += 1
        day = run % 28 + 1
        lines = [f"USER:     backup\n",
                 f"STARTING DATE:     {day:02d}.12.2026\n",
                 f"DESCIPTION:         nightly documents, run {run}\n",
                 f"CONFIGURATION:     daily -> docs.cfg\n",
                 f"ARCHIVE:            /srv/backup/docs-{run:06d}.zip\n"]
        lines += [f"PROCESSING: </home/user/documents/2026/archive-set/d{run % 300:03d}/file-{i:03d}.txt>\n"
                  for i in range(80)]
        lines += [f"PROCESS COMPLETE: {day:02d}.12.2026 02:{run % 60:02d}:00\n",
                  "PROCESS TIME:     0:00:07\n",
                  "PROCESSED:       80 FILES\n",
                  "TOTAL IN ARCHIVE:   80 FILES\n",
                  f"SIZE OF ARCHIVE:    {run % 900 + 100} KB\n",
                  frame]
        block = "".join(lines)
        log.write(block)
        written += len(block)
PY
ls -l "$out"
wc -l < "$out"
