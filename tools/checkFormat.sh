#!/usr/bin/env bash
# Checks that every tracked C++ source and header is formatted as .clang-format says, with
# Debian's clang-format 16 (other versions format a few constructs differently). Lists the files
# that differ and exits non-zero.
#   tools/checkFormat.sh         check
#   tools/checkFormat.sh --fix   reformat those files in place and make the check fatal from then on
#
# Until the tree has been reformatted once, tools/formatPending exists and the check only reports
# how many files would change: branches still in flight were written before the format existed.
# --fix removes that file, so the reformatting commit also switches the check on.
set -euo pipefail
cd "$(dirname "$0")/.."
clangFormat=clang-format-16
pending=tools/formatPending

command -v "$clangFormat" >/dev/null || { echo "format: $clangFormat is missing (./setup.sh installs it)"; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h')

if [ "${1:-}" = "--fix" ]; then
  "$clangFormat" -i --style=file "${files[@]}"
  rm -f "$pending"
  echo "format: ${#files[@]} files formatted"
  exit 0
fi

# One process for the whole tree; each difference is reported as "file:line:col: error: ...".
mapfile -t differing < <("$clangFormat" --dry-run --Werror --style=file "${files[@]}" 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if ((${#differing[@]} == 0)); then
  echo "format: ${#files[@]} files as .clang-format says"
  exit 0
fi
if [ -f "$pending" ]; then
  echo "format: not yet applied (${#differing[@]} of ${#files[@]} files would change; tools/checkFormat.sh --fix applies it)"
  exit 0
fi
printf 'format: differs from .clang-format: %s\n' "${differing[@]}"
echo "format: ${#differing[@]} files differ; tools/checkFormat.sh --fix reformats them"
exit 1
