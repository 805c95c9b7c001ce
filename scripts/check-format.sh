#!/usr/bin/env bash
# Fails when a tracked C++ source is not as clang-format 14 writes it; each
# offending line is named (file:line). One formatter version: others differ.
set -euo pipefail
cd "$(dirname "$0")/.."
formatter=clang-format-14
command -v "$formatter" >/dev/null || { echo "$formatter is not installed (scripts/deps.txt)" >&2; exit 1; }
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h' | while read -r f; do [[ -f $f ]] && echo "$f"; done)
else
    mapfile -t files < <(find src tests bench -name '*.cpp' -o -name '*.h' | sort)
fi
if ! "$formatter" --dry-run --Werror "${files[@]}"; then
    echo "Not in the house form: run 'make format' (clang-format-14 -i) on the files named above." >&2
    exit 1
fi
