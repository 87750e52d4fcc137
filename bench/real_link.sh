#!/usr/bin/env bash
# The image stage over a link with a round trip of 2 x DELAY_MS (bench/delay_proxy.py in front
# of nginx on loopback): pagrove -auto against wget in the same run, medians of RUNS runs.
#   first run   100 images of 20 KB into an empty folder, against wget -p -nd      (goal <= 0.35)
#   run again   the same page, nothing changed, against wget -N -p -nd             (goal <= 0.3)
#               (wget sends one conditional GET for the page and, the page unchanged, checks
#               no image; so also: the page changed, its images not)
#   1000 images of 20 KB into an empty folder, against wget -p -nd                  (goal <= 0.3)
#   500 tags of one image: requests and time, against wget -p -nd
# Usage: bench/real_link.sh [BUILD_FOLDER]   (RUNS default 3, DELAY_MS default 20, CONNECTIONS
# default: Pagrove's own)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
build=${1:-$here/build}
runs=${RUNS:-3}
delay=${DELAY_MS:-20}
work=$(mktemp -d)
proxy_pid=""
trap '[[ -n $proxy_pid ]] && kill "$proxy_pid" 2>/dev/null; stop_nginx; rm -rf "$work"' EXIT

mkdir -p "$work/site"
start_nginx "$work/site"
coproc proxy { exec python3 "$here/bench/delay_proxy.py" "$NGINX_PORT" "$delay"; }
proxy_pid=$proxy_PID
read -r port <&"${proxy[0]}"

python3 - "$work/site" "$port" <<'PY'
import os, sys
site, port = sys.argv[1], sys.argv[2]
os.makedirs(os.path.join(site, "img"), exist_ok=True)
def image(n):
    return b"\x89PNG\r\n\x1a\n" + bytes((n * 7 + i * 13) & 0xFF for i in range(20 * 1024 - 8))
for n in range(1000):
    with open(os.path.join(site, "img", "i%04d.png" % n), "wb") as f:
        f.write(image(n))
def page(name, sources):
    with open(os.path.join(site, name), "w", encoding="utf-8") as f:
        f.write("<html><head><title>画像の一覧</title></head><body>\n")
        for n, source in enumerate(sources):
            f.write('<p>写真 %d <img src="http://127.0.0.1:%s/%s" alt="写真"></p>\n' % (n, port, source))
        f.write("</body></html>\n")
page("p100.html", ["img/i%04d.png" % n for n in range(100)])
page("p1000.html", ["img/i%04d.png" % n for n in range(1000)])
page("same500.html", ["img/i0000.png"] * 500)
PY

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir -p "$work/pagrove"
cp "$build/pagrove" "$work/pagrove/pagrove"
requests() { wc -l < "$NGINX_DIR/access.log"; }

# pagrove_for PAGE FOLDER: Pagrove.ini for one slot saving PAGE and its images into FOLDER.
pagrove_for() {
  {
    printf '[OnOff]\n01=1\n[01]\nURL=http://127.0.0.1:%s/%s\nSavePath=%s\nFileName=%s\nGetImage=1\n' \
      "$port" "$1" "$2" "$1"
    if [[ -n ${CONNECTIONS:-} ]]; then printf '[OPTION]\nconnections=%s\n' "$CONNECTIONS"; fi
  } > "$work/pagrove/Pagrove.ini"
}

# timed NAME PREPARE COMMAND...: runs PREPARE then COMMAND RUNS times, appends the seconds of
# each run to $work/NAME.
timed() {
  local name=$1 prepare=$2
  shift 2
  for _ in $(seq "$runs"); do
    eval "$prepare"
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/last.out" 2> "$work/last.err" || { echo "$name failed: $*" >&2; tail "$work/last.out" "$work/last.err" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc >> "$work/$name"
  done
}
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
row() {  # row LABEL PAGROVE WGET GOAL
  local p w
  p=$(median "$2"); w=$(median "$3")
  printf '%-40s pagrove %7.2f s   wget %7.2f s   ratio %.2f   goal <= %s\n' "$1" "$p" "$w" "$(echo "$p / $w" | bc -l)" "$4"
}
saved_lines() { grep -c '^\[成功\] ' "$work/last.out" || true; }

url() { echo "http://127.0.0.1:$port/$1"; }

# 100 images, empty folders each time.
pagrove_for p100.html "$work/out"
timed p100-pagrove 'rm -rf "$work/out"; mkdir "$work/out"' "$work/pagrove/pagrove" -auto
[[ $(saved_lines) -eq 100 ]] || { echo "pagrove saved $(saved_lines) of 100" >&2; exit 1; }
timed p100-wget 'rm -rf "$work/wget"; mkdir "$work/wget"' wget -p -nd -q -P "$work/wget" "$(url p100.html)"
for f in "$work"/site/img/i00[0-9][0-9].png; do cmp -s "$f" "$work/out/$(basename "$f")" || { echo "differs: $f" >&2; exit 1; }; done

# The same page again, nothing changed: both folders hold the previous run's files.
before=$(requests)
timed again-pagrove ':' "$work/pagrove/pagrove" -auto
pagrove_again_requests=$(( ($(requests) - before) / runs ))
[[ $(saved_lines) -eq 100 ]] || { echo "pagrove saved $(saved_lines) of 100 again" >&2; exit 1; }
wget -N -p -nd -q -P "$work/wget" "$(url p100.html)"
before=$(requests)
timed again-wget ':' wget -N -p -nd -q -P "$work/wget" "$(url p100.html)"
wget_again_requests=$(( ($(requests) - before) / runs ))
# The page changed, its images not: wget -N now checks each image as well.
before=$(requests)
timed touched-pagrove 'touch "$work/site/p100.html"' "$work/pagrove/pagrove" -auto
pagrove_touched_requests=$(( ($(requests) - before) / runs ))
before=$(requests)
timed touched-wget 'touch "$work/site/p100.html"' wget -N -p -nd -q -P "$work/wget" "$(url p100.html)"
wget_touched_requests=$(( ($(requests) - before) / runs ))

# 1000 images.
pagrove_for p1000.html "$work/out"
timed p1000-pagrove 'rm -rf "$work/out"; mkdir "$work/out"' "$work/pagrove/pagrove" -auto
[[ $(saved_lines) -eq 1000 ]] || { echo "pagrove saved $(saved_lines) of 1000" >&2; exit 1; }
timed p1000-wget 'rm -rf "$work/wget"; mkdir "$work/wget"' wget -p -nd -q -P "$work/wget" "$(url p1000.html)"

# 500 tags of one image.
pagrove_for same500.html "$work/out"
before=$(requests)
timed same-pagrove 'rm -rf "$work/out"; mkdir "$work/out"' "$work/pagrove/pagrove" -auto
pagrove_same_requests=$(( ($(requests) - before) / runs ))
[[ $(saved_lines) -eq 500 ]] || { echo "pagrove logged $(saved_lines) of 500" >&2; exit 1; }
before=$(requests)
timed same-wget 'rm -rf "$work/wget"; mkdir "$work/wget"' wget -p -nd -q -P "$work/wget" "$(url same500.html)"
wget_same_requests=$(( ($(requests) - before) / runs ))

echo "round trip $((2 * delay)) ms, images of 20 KB, medians of $runs runs"
row "100 images, first run" p100-pagrove p100-wget 0.35
row "100 images, nothing changed (-N)" again-pagrove again-wget 0.3
echo "  requests per run: pagrove $pagrove_again_requests, wget -N $wget_again_requests"
row "100 images, page changed, images not" touched-pagrove touched-wget -
echo "  requests per run: pagrove $pagrove_touched_requests, wget -N $wget_touched_requests"
row "1000 images, first run" p1000-pagrove p1000-wget 0.3
row "500 tags of one image" same-pagrove same-wget -
echo "  requests per run: pagrove $pagrove_same_requests, wget -p $wget_same_requests"
