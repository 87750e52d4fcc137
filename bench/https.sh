#!/usr/bin/env bash
# https on loopback, with a certificate from an authority made here and trusted through
# CURL_CA_BUNDLE (Pagrove and curl) and --ca-certificate (wget):
# 1. a 1 GiB body through HttpClient against curl (goal: wall-time ratio <= 1.15);
# 2. the image page of IMAGES images, pagrove -auto against wget -p -nd (goal <= 1.5).
# Usage: bench/https.sh [IMAGES] [BUILD_FOLDER]   (defaults 2000, build; RUNS=n runs each)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
images=${1:-2000}
build=${2:-$here/build}
runs=${RUNS:-5}
work=$(mktemp -d)
trap 'stop_nginx; rm -rf "$work"' EXIT
cmake --build "$build" --target bench_http_get pagrove -j2 >/dev/null

make_test_ca "$work"
export CURL_CA_BUNDLE="$work/ca.crt" NGINX_TLS_CERT="$work/server.crt" NGINX_TLS_KEY="$work/server.key"
unset SSL_CERT_FILE DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/site/img" "$work/wget" "$work/app" "$work/out"
chmod 755 "$work" "$work/site"
truncate -s 1G "$work/site/big.bin"
start_nginx "$work/site"
base="https://127.0.0.1:$NGINX_PORT"

echo "== 1 GiB over https"
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/get.json" \
  -n curl "curl --http1.1 -sf -o /dev/null $base/big.bin" \
  -n pagrove "$build/bench_http_get $base/big.bin /dev/null" >/dev/null
python3 - "$work/get.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"mean wall time: curl {r['curl']:.3f} s, pagrove {r['pagrove']:.3f} s "
      f"(ratio {r['pagrove'] / r['curl']:.2f}; goal <= 1.15), {1024 / r['pagrove']:.0f} MiB/s")
PY

echo "== $images images over https"
python3 - "$work/site" "$images" "$NGINX_PORT" <<'PY'
import os, sys
site, count, port = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as page:
    page.write("<html><head><title>画像の一覧</title></head><body>\n")
    for n in range(count):
        name = "img/i%05d.png" % n
        with open(os.path.join(site, name), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes((n * 7 + i) & 0xFF for i in range(1000 + n % 200)))
        page.write('<p>写真 %d <img src="https://127.0.0.1:%s/%s" alt="写真"></p>\n' % (n, port, name))
    page.write("</body></html>\n")
PY
cp "$build/pagrove" "$work/app/pagrove"
cat > "$work/app/Pagrove.ini" <<INI
[OnOff]
01=1
[01]
URL=$base/index.html
SavePath=$work/out
FileName=index.html
GetImage=1
[OPTION]
https=1
INI
"$work/app/pagrove" -auto > "$work/pagrove.out"
saved=$(grep -c '^\[成功\] ' "$work/pagrove.out" || true)
[[ $saved -eq $images ]] || { echo "pagrove saved $saved of $images images" >&2; tail "$work/pagrove.out" >&2; exit 1; }
for f in "$work"/site/img/*; do cmp -s "$f" "$work/out/$(basename "$f")" || { echo "differs: $f" >&2; exit 1; }; done
hyperfine -N --warmup 1 --runs "$runs" --export-json "$work/images.json" \
  --prepare "bash -c 'rm -rf $work/wget'" \
  -n wget "wget -p -nd -q --ca-certificate=$work/ca.crt -P $work/wget $base/index.html" \
  -n pagrove "$work/app/pagrove -auto" >/dev/null
python3 - "$work/images.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"mean wall time: wget {r['wget']:.3f} s, pagrove {r['pagrove']:.3f} s "
      f"(ratio {r['pagrove'] / r['wget']:.2f}; goal <= 1.5)")
PY
echo "pagrove: $saved images saved, $(grep -c 'と接続中。$' "$work/pagrove.out") connection(s) opened"
