#!/usr/bin/env bash
# clang-tidy 14 (.clang-tidy: warnings are errors) over every source file in
# src/, in parallel; each finding is printed as file:line:column. Usage:
# check-tidy.sh BUILD_DIR (it needs BUILD_DIR/compile_commands.json; a flag only
# GCC knows, as the sanitizer build adds, is passed over).
# SA_TIDY_JOBS sets the parallel runs (default: the cores).
set -euo pipefail
build=$(cd "${1:?usage: check-tidy.sh BUILD_DIR}" && pwd)
cd "$(dirname "$0")/.."
tidy=clang-tidy-14
command -v "$tidy" >/dev/null || { echo "$tidy is not installed (scripts/deps.txt)" >&2; exit 1; }
[[ -f $build/compile_commands.json ]] || { echo "no $build/compile_commands.json: configure with CMake first" >&2; exit 1; }
jobs=${SA_TIDY_JOBS:-$(nproc)}
export tidy build
# One file per run; its findings are shown only when it fails, whole.
find "$PWD/src" -name '*.cpp' | sort | xargs -P "$jobs" -I{} sh -c '
    out=$("$tidy" -p "$build" --quiet --extra-arg=-Wno-unknown-warning-option "$1" 2>&1) || {
        printf "%s\n" "$out" | grep -E "(error|warning):" | grep -v "warnings generated"
        echo "clang-tidy: $1 has findings" >&2
        exit 1
    }' _ {} || { echo "clang-tidy found problems in the files named above (see .clang-tidy)" >&2; exit 1; }
