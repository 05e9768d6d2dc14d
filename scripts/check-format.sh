#!/usr/bin/env bash
# Fails when a tracked C++ file differs from what clang-format makes of it
# with the tree's .clang-format, and names each such file. It changes
# nothing; `scripts/check-format.sh --fix` formats those files in place.
set -euo pipefail
cd "$(dirname "$0")/.."

if ! command -v clang-format >/dev/null 2>&1; then
  echo "check-format: clang-format is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --fix ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -P "$(nproc)" -n 50 clang-format --style=file -i
  exit 0
fi

# One dry run per file batch, in parallel; a file that would change is
# named once.
unformatted=$(printf '%s\0' "${files[@]}" |
  xargs -0 -P "$(nproc)" -n 50 clang-format --style=file --dry-run 2>&1 |
  sed -nE 's/^([^:]+):[0-9]+:[0-9]+: warning: code should be clang-formatted.*/\1/p' | sort -u)
if [ -n "$unformatted" ]; then
  count=$(wc -l <<<"$unformatted")
  echo "check-format: $count C++ file(s) differ from clang-format --style=file:" >&2
  sed 's/^/  /' <<<"$unformatted" >&2
  echo "check-format: run scripts/check-format.sh --fix (or clang-format --style=file -i FILE)" >&2
  exit 1
fi
echo "check-format: ${#files[@]} C++ files formatted"
