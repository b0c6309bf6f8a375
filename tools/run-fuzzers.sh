#!/usr/bin/env bash
# Runs every fuzz target of a build folder (programs named fuzz_*) for a bounded time each.
# Seeds come from tests/data/fuzz/<target>/; new crashers land in build-fuzz/crashes/<target>/
# and belong in that seed folder once fixed, where the normal tests replay them.
set -euo pipefail
dir=$(cd "${1:-build-fuzz}" && pwd)  # absolute: a target may change its working folder
secs=${2:-30}
root=$(cd "$(dirname "$0")/.." && pwd)
status=0
while IFS= read -r prog; do
  name=$(basename "$prog")
  corpus="$dir/corpus/$name"; crashes="$dir/crashes/$name"
  mkdir -p "$corpus" "$crashes"
  seeds=()
  [ -d "$root/tests/data/fuzz/$name" ] && seeds=("$root/tests/data/fuzz/$name")
  echo "== $name for ${secs}s"
  "$prog" -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$crashes/" \
    "$corpus" "${seeds[@]}" || status=1
done < <(find "$dir/fuzz" -type f -name 'fuzz_*' -perm -u+x | sort)
exit $status
