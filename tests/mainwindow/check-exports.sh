#!/usr/bin/env bash
# The program's dynamic symbol table holds exactly the names of its export list.
set -eu
program=$1; map=$2
expected=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort)
actual=$(nm -D --defined-only "$program" | awk '{print $3}' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported names differ from $map:"; diff -u <(echo "$expected") <(echo "$actual") || true
  echo "expected:"; echo "$expected"; echo "actual:"; echo "$actual"
  exit 1
fi
echo "exports ok: $(echo "$actual" | tr '\n' ' ')"
