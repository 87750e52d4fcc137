#!/usr/bin/env bash
# The image stage: one page with IMAGES small images on nginx on loopback, pagrove -auto
# against wget -p -nd (one GET per image), same nginx, same run: once saving over the images of
# its previous run (a HEAD per image, which finds it unchanged) and once into an empty folder
# (a HEAD and a GET per image).
# Prints the ratio of mean wall times and the connections each opened.
# Usage: bench/image_run.sh [IMAGES] [BUILD_FOLDER]   (defaults 2000, build)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
images=${1:-2000}
build=${2:-$here/build}
work=$(mktemp -d)
trap 'stop_nginx; rm -rf "$work"' EXIT

mkdir -p "$work/site/img" "$work/wget"
start_nginx "$work/site"
# Absolute addresses, as a page that names its image server writes them.
python3 - "$work/site" "$images" "$NGINX_PORT" <<'PY'
import os, sys
site, count, port = sys.argv[1], int(sys.argv[2]), sys.argv[3]
with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as page:
    page.write("<html><head><title>画像の一覧</title></head><body>\n")
    for n in range(count):
        name = "img/i%05d.png" % n
        with open(os.path.join(site, name), "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n" + bytes((n * 7 + i) & 0xFF for i in range(1000 + n % 200)))
        page.write('<p>写真 %d <img src="http://127.0.0.1:%s/%s" alt="写真"></p>\n' % (n, port, name))
    page.write("</body></html>\n")
PY
# Two installations: one saving over the images of its previous run (a slot run again and
# again), one saving into a folder emptied before each run, as wget's is.
for kind in again fresh; do
  mkdir -p "$work/$kind" "$work/out-$kind"
  cp "$build/pagrove" "$work/$kind/pagrove"
  cat > "$work/$kind/Pagrove.ini" <<INI
[OnOff]
01=1
[01]
URL=http://127.0.0.1:$NGINX_PORT/index.html
SavePath=$work/out-$kind
FileName=index.html
GetImage=1
INI
done

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
url="http://127.0.0.1:$NGINX_PORT/index.html"

# One run of each outside the timing, for the checks and the connection counts.
"$work/again/pagrove" -auto > "$work/pagrove.out"
(cd "$work/wget" && wget -p -nd "$url" 2> "$work/wget.err")
saved=$(grep -c '^\[成功\] ' "$work/pagrove.out" || true)
failed=$(grep -c '^\[失敗\] ' "$work/pagrove.out" || true)
[[ $saved -eq $images && $failed -eq 0 ]] || { echo "pagrove saved $saved of $images images, $failed failed" >&2; exit 1; }
for f in "$work"/site/img/*; do cmp -s "$f" "$work/out-again/$(basename "$f")" || { echo "differs: $f" >&2; exit 1; }; done
pagrove_connections=$(grep -c 'と接続中。$' "$work/pagrove.out" || true)
wget_files=$(find "$work/wget" -type f | wc -l)
wget_connections=$(grep -c '^Connecting to ' "$work/wget.err" || true)

hyperfine -N --warmup 1 --runs "${RUNS:-10}" --export-json "$work/result.json" \
  --prepare "bash -c 'rm -rf $work/wget $work/out-fresh && mkdir $work/out-fresh'" \
  -n wget "wget -p -nd -q -P $work/wget $url" \
  -n pagrove "$work/again/pagrove -auto" \
  -n pagrove-fresh "$work/fresh/pagrove -auto"
python3 - "$work/result.json" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
w = r["wget"]
print(f"mean wall time: wget {w:.3f} s, pagrove {r['pagrove']:.3f} s (ratio {r['pagrove'] / w:.2f}), "
      f"pagrove into an empty folder {r['pagrove-fresh']:.3f} s (ratio {r['pagrove-fresh'] / w:.2f}); goal <= 1.5")
PY
echo "pagrove: $saved images saved, $pagrove_connections connection(s) opened (\"と接続中。\" lines)"
echo "wget:    $wget_files files saved, $wget_connections connection(s) opened"
