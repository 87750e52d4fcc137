#!/usr/bin/env bash
# Measures tag search and resolution on a 50 MB page with 100 000 tags and on a page whose
# one inline image tag is 50 MB long, and detection plus
# decoding of 100 MB pages, with wall time and peak memory (/usr/bin/time -v).
# Usage: bench/run.sh [build folder, default build]   Pages go to $BENCH_DIR (default /tmp/pagrove-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
dir=${BENCH_DIR:-/tmp/pagrove-bench}
mkdir -p "$dir"
cmake "$build" -DPAGROVE_BENCH=ON >/dev/null
cmake --build "$build" --target pagrove_bench -j2 >/dev/null
bench="$build/pagrove_bench"

[[ -f $dir/tags50.html ]] || python3 bench/make_pages.py tags "$dir/tags50.html" 50 100000
[[ -f $dir/onetag50.html ]] || python3 bench/make_pages.py onetag "$dir/onetag50.html" 50
for enc in utf-8 cp932 ascii; do
  [[ -f $dir/page100-$enc.html ]] || python3 bench/make_pages.py text "$dir/page100-$enc.html" 100 "$enc"
done

measure() {
  local log
  log=$(mktemp)
  /usr/bin/time -v "$@" 2>"$log"
  awk -F': ' '/Elapsed \(wall clock\)/ {print "wall " $2} /Maximum resident set size/ {printf "peak memory %.1f MiB\n", $2 / 1024}' "$log"
  rm -f "$log"
}

echo "== tag search and resolution"
measure "$bench" tags "$dir/tags50.html" "http://example.com/a/b/c/index.html?x=1"
echo "== tag search and resolution, one 50 MB tag"
measure "$bench" tags "$dir/onetag50.html" "http://example.com:8080/a/b/c/index.html"
for enc in utf-8 cp932 ascii; do
  size=$(stat -c %s "$dir/page100-$enc.html")
  echo "== detection and decoding ($enc, $((size / 1000000)) MB, limit 4 x size = $((4 * size / 1048576)) MiB)"
  measure "$bench" decode "$dir/page100-$enc.html"
done

echo "== 100 unattended runs of ten small pages against curl"
RUNS=${RUNS:-100} PAGROVE="$build/pagrove" bench/small_pages.sh
