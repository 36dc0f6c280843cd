#!/usr/bin/env bash
# A program's or library's dynamic symbol table holds exactly the names of its export list; with
# headers given, the list holds exactly the functions they declare as the program's (the
# plug-in's own entry point aside).
set -eu
program=$1; map=$2; shift 2
expected=$(sed -n 's/^ *\([A-Za-z_][A-Za-z0-9_]*\);$/\1/p' "$map" | sort)
actual=$(nm -D --defined-only "$program" | awk '{print $3}' | sort)
if [ "$expected" != "$actual" ]; then
  echo "exported names differ from $map:"; diff -u <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
if [ $# -gt 0 ]; then
  declared=$(grep -hv '^#define' "$@" | tr '\n' ' ' | grep -o 'SLW_API [^(;]*(' |
             sed 's/($//; s/.*[ *]//' | grep -vx 'SLW_PLUGIN_MAIN_FUNC' | sort)
  if [ "$declared" != "$expected" ]; then
    echo "the headers declare other functions than $map lists:"
    diff -u <(echo "$declared") <(echo "$expected") || true
    exit 1
  fi
fi
echo "exports ok ($(echo "$actual" | wc -l) names): $(echo "$actual" | tr '\n' ' ')"
