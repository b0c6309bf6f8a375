#!/usr/bin/env bash
# Runs every benchmark program of a build folder (programs named bench_*).
set -euo pipefail
dir=${1:-build-bench}
found=0
while IFS= read -r prog; do
  found=1
  echo "== $(basename "$prog")"
  "$prog"
done < <(find "$dir/bench" -type f -name 'bench_*' -perm -u+x | sort)
[ "$found" = 1 ] || echo "no benchmark programs in $dir/bench"
