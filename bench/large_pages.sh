#!/usr/bin/env bash
# Large pages against the peers, same nginx on loopback, same run:
# - an HTML page of each size, images off: pagrove -auto against curl -o (goal <= 1.15 x curl,
#   peak memory flat in the page size);
# - the same size in UTF-8, Shift_JIS and EUC-JP with one image per MB, images on: pagrove -auto
#   against wget -p -nd (goal <= 1.5 x wget, peak memory <= 1.5 x the page).
# Both write into an emptied folder before every run. Prints one row per workload: mean wall times, their ratio, pagrove's peak RSS and its share
# of the page. Usage: [RUNS=3] [PAGROVE=build/pagrove] bench/large_pages.sh [SIZE_MB...]  (default 100 500)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(100 500)
pagrove=${PAGROVE:-$here/build/pagrove}
runs=${RUNS:-3}
work=$(mktemp -d "${BENCH_TMP:-/tmp}/pagrove-large.XXXXXX")
trap 'stop_nginx; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/site/img"
max_images=0
for size in "${sizes[@]}"; do (( size > max_images )) && max_images=$size; done
python3 - "$work/site/img" "$max_images" <<'PY'
import os, sys
for n in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "%d.png" % n), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes((n * 7 + i) & 0xFF for i in range(2000)))
PY
for size in "${sizes[@]}"; do
  (yes '<p>Pagrove keeps local copies of web pages. 0123456789 abcdefghijklmnopqrstuvwxyz</p>' || true) |
    head -c "$((size * 1000000))" > "$work/site/html$size.html"
  for enc in utf-8 cp932 euc_jp; do
    python3 "$here/bench/make_pages.py" images "$work/site/$enc$size.html" "$size" "$enc" "$size"
  done
done
start_nginx "$work/site"
base="http://127.0.0.1:$NGINX_PORT"

# install NAME PAGE GETIMAGE: a pagrove of its own with one slot saving PAGE.
install() {
  mkdir -p "$work/$1/out"
  cp "$pagrove" "$work/$1/pagrove"
  printf '[OnOff]\n01=1\n[01]\nURL=%s/%s\nSavePath=%s/out\nFileName=%s\nGetImage=%s\n' \
    "$base" "$2" "$work/$1" "$2" "$3" > "$work/$1/Pagrove.ini"
}

# row LABEL PAGE PEER PEER_COMMAND
row() {
  local label=$1 page=$2 peer=$3 peer_command=$4 bytes peak
  bytes=$(stat -c %s "$work/site/$page")
  hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/result.json" \
    --prepare "bash -c 'rm -rf $work/peer $work/run/out && mkdir $work/peer $work/run/out'" \
    -n "$peer" "$peer_command" -n pagrove "$work/run/pagrove -auto" >/dev/null
  peak=$(peak_kib "$work/run/pagrove" -auto)
  python3 - "$work/result.json" "$label" "$peer" "$peak" "$bytes" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
label, peer, peak, size = sys.argv[2], sys.argv[3], int(sys.argv[4]) * 1024, int(sys.argv[5])
print(f"| {label} | {peer} {r[peer]:.3f} s | pagrove {r['pagrove']:.3f} s | {r['pagrove'] / r[peer]:.2f} x {peer} "
      f"| {peak / 2**20:.0f} MiB = {peak / size:.2f} x the page |")
PY
}

echo "| workload | peer | pagrove | ratio | pagrove peak memory |"
echo "|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  rm -rf "$work/run"; install run "html$size.html" 0
  row "$size MB HTML page, images off" "html$size.html" curl "curl -s -o $work/peer/page.html $base/html$size.html"
  cmp -s "$work/site/html$size.html" "$work/run/out/html$size.html" || { echo "pagrove's copy differs" >&2; exit 1; }
  for enc in utf-8 cp932 euc_jp; do
    rm -rf "$work/run"; install run "$enc$size.html" 1
    "$work/run/pagrove" -auto > "$work/run.log"
    saved=$(grep -c '^\[成功\] ' "$work/run.log" || true)
    [[ $saved -eq $size ]] || { echo "pagrove saved $saved of $size images ($enc)" >&2; tail -3 "$work/run.log" >&2; exit 1; }
    row "$size MB $enc page, images on" "$enc$size.html" "wget" "wget -p -nd -q -P $work/peer $base/$enc$size.html"
  done
done
