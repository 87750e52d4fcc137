#!/usr/bin/env bash
# Pages built to make a tag search slow, same nginx on loopback, same run:
# - one image tag, then SIZE MB of one hostile form ("<img a" without ">", a src of "&" without
#   ";", an unclosed quote, one tag of many attributes, unclosed comments, a script full of
#   "</scrip"), images on: pagrove -auto against pagrove -auto on a plain page of the same size
#   (goal <= 5 x the plain page);
# - pages of MEMORY_MB in UTF-16 and ISO-2022-JP with one image per MB, images on and offline=1:
#   pagrove's peak memory (/usr/bin/time) against the page's size (goal <= 3 x the page).
# Prints one row per workload. Usage: [RUNS=3] [MEMORY_MB=50] [PAGROVE=build/pagrove]
# bench/hostile_pages.sh [SIZE_MB...]  (default 1 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1 2)
pagrove=${PAGROVE:-$here/build/pagrove}
runs=${RUNS:-3}
memory_mb=${MEMORY_MB:-50}
forms=(unclosed-tag amps unclosed-quote attributes comments script)
work=$(mktemp -d "${BENCH_TMP:-/tmp}/pagrove-hostile.XXXXXX")
trap 'stop_nginx; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/site/img"
python3 - "$work/site/img" "$memory_mb" <<'PY'
import os, sys
for n in range(int(sys.argv[2])):
    with open(os.path.join(sys.argv[1], "%d.png" % n), "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + bytes((n * 7 + i) & 0xFF for i in range(2000)))
PY
for size in "${sizes[@]}"; do
  for form in plain "${forms[@]}"; do
    python3 "$here/bench/make_pages.py" hostile "$work/site/$form$size.html" "$size" "$form"
  done
done
for enc in utf-16 iso2022_jp; do
  python3 "$here/bench/make_pages.py" encoded "$work/site/$enc.html" "$memory_mb" "$enc" "$memory_mb"
done
start_nginx "$work/site"
base="http://127.0.0.1:$NGINX_PORT"

# install NAME PAGE OFFLINE: a pagrove of its own with one slot saving PAGE with its images.
install() {
  rm -rf "$work/$1"
  mkdir -p "$work/$1/out"
  cp "$pagrove" "$work/$1/pagrove"
  printf '[OnOff]\n01=1\n[01]\nURL=%s/%s\nSavePath=%s/out\nFileName=%s\nGetImage=1\n[OPTION]\noffline=%s\n' \
    "$base" "$2" "$work/$1" "$2" "$3" > "$work/$1/Pagrove.ini"
}

echo "| workload | plain page | hostile page | ratio |"
echo "|---|---|---|---|"
for size in "${sizes[@]}"; do
  install plain "plain$size.html" 0
  for form in "${forms[@]}"; do
    install hostile "$form$size.html" 0
    hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/result.json" \
      -n plain "$work/plain/pagrove -auto" -n hostile "$work/hostile/pagrove -auto" >/dev/null
    python3 - "$work/result.json" "$size MB, $form" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"| {sys.argv[2]} | {r['plain']:.3f} s | {r['hostile']:.3f} s | {r['hostile'] / r['plain']:.2f} x |")
PY
    "$work/hostile/pagrove" -auto > "$work/run.log" || true
    grep -q "^\[成功\] $base/img/0.png" "$work/run.log" || { echo "the image before $form was not saved" >&2; exit 1; }
  done
done

echo
echo "| page, images on, offline=1 | page size | pagrove peak memory | share of the page |"
echo "|---|---|---|---|"
for enc in utf-16 iso2022_jp; do
  install run "$enc.html" 1
  peak=$(peak_kib "$work/run/pagrove" -auto)
  grep -qF '<p><img src="0.png" alt=' <(iconv -f "${enc/iso2022_jp/ISO-2022-JP}" -t UTF-8 "$work/run/out/$enc.html") ||
    { echo "the kept $enc page was not rewritten" >&2; exit 1; }
  python3 - "$enc" "$(stat -c %s "$work/site/$enc.html")" "$peak" <<'PY'
import sys
enc, size, peak = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) * 1024
print(f"| {enc} | {size / 2**20:.0f} MiB | {peak / 2**20:.0f} MiB | {peak / size:.2f} x |")
PY
done
