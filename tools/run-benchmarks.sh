#!/usr/bin/env bash
# Runs every benchmark program of a build folder (programs named bench_*), keeps their JSON
# results, then prints the table of ratios against the peers (bench/pairs.tsv) and writes it,
# with the date and the machine, into bench/RESULTS.md.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
dir=${1:-build-bench}
out="$dir/bench-results"
rm -rf "$out"
mkdir -p "$out"
found=0
failed=()
while IFS= read -r prog; do
  found=1
  name=$(basename "$prog")
  echo "== $name ($(cut -d' ' -f1-3 /proc/loadavg))"
  # One program failing (its peers disagreeing, a server that would not start) still lets the
  # others run and the table show what they measured.
  if ! "$prog" --benchmark_out="$out/$name.json" --benchmark_out_format=json; then
    failed+=("$name")
  fi
done < <(find "$dir/bench" -type f -name 'bench_*' -perm -u+x | sort)
if [ "$found" = 0 ]; then
  echo "no benchmark programs in $dir/bench"
  exit 1
fi
/usr/bin/python3 "$here/bench-table.py" "$here/../bench/pairs.tsv" "$out" --results "$here/../bench/RESULTS.md"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi
