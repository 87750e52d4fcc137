#!/usr/bin/env bash
# The image stage over a link with a round trip of 2 x DELAY_MS (bench/delay_proxy.py in front
# of nginx on loopback), over plain http and over https with HTTP/2 offered: pagrove -auto
# against wget and wget2 in the same run (and an older Pagrove build when OLD_BUILD names one),
# medians of RUNS runs (RUNS_LARGE for the 1 000-image rows).
#   first run      100 and 1 000 images of 20 KB into an empty folder, against wget -p -nd
#                  and wget2 -p -nd
#   page changed   the page touched, its images not, against wget -N -p -nd and wget2 -N -p -nd
#   500 tags of one image (http): requests and time
# Goals (Pagrove / wget2): https first runs <= 1.0 (aim 0.5), page changed <= 1.0; http first
# runs <= 0.40 x wget -p, page changed <= 0.9 x wget2. Each row also gives the round-trip limit
# of Pagrove's design: a HEAD and a GET per image, `connections` at a time over HTTP/1.1, the
# look-ahead windows at a time over HTTP/2, after the connection and the page's HEAD and GET
# (over HTTP/2 one round trip for both: the GET goes out beside the HEAD).
# Then, on loopback without delay: two slots on one https host (TLS handshakes) and 40 https
# hosts of 5 images each (connections per host), counted from nginx's log.
#
# wget2 is no package the project needs: install it by hand first (apt-get install wget2).
# Usage: bench/real_link.sh [BUILD_FOLDER]   (RUNS default 5, RUNS_LARGE default 3, DELAY_MS
# default 20, OLD_BUILD: a build folder to time beside, ROWS: only these of http100 http1000
# http-touched https100 https1000 https-touched same500 connections, default all)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
build=${1:-$here/build}
runs_small=${RUNS:-5}
runs_large=${RUNS_LARGE:-3}
delay=${DELAY_MS:-20}
window=48       # the image stage's look-ahead window
connections=${CONNECTIONS:-6}
rows=" ${ROWS:-http100 http1000 http-touched https100 https1000 https-touched same500 connections} "
wanted() { [[ $rows == *" $1 "* ]]; }
command -v wget2 >/dev/null || { echo "wget2 is not installed (apt-get install wget2)" >&2; exit 1; }
work=$(mktemp -d)
pids=()
servers=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for dir in "${servers[@]}"; do
    kill "$(cat "$dir/nginx.pid" 2>/dev/null)" 2>/dev/null || true
    rm -rf "$dir"
  done
  rm -rf "$work"
}
trap cleanup EXIT

make_test_ca "$work"
export CURL_CA_BUNDLE=$work/ca.crt

# serve NAME ROOT [EXTRA]: nginx for ROOT, its port in NAME_PORT, its folder in NAME_DIR.
serve() {
  start_nginx "$2" "${3:-}"
  servers+=("$NGINX_DIR")
  pids+=("$NGINX_PID")
  printf -v "$1_PORT" '%s' "$NGINX_PORT"
  printf -v "$1_DIR" '%s' "$NGINX_DIR"
}
# delayed NAME UPSTREAM_PORT: the delay proxy in front of it, its port in NAME_PORT.
delayed() {
  python3 "$here/bench/delay_proxy.py" "$2" "$delay" > "$work/$1.port" &
  pids+=("$!")
  for _ in $(seq 100); do [[ -s $work/$1.port ]] && break; sleep 0.05; done
  printf -v "$1_PORT" '%s' "$(head -n 1 "$work/$1.port")"
}

mkdir -p "$work/site/img"
serve plain "$work/site"
NGINX_TLS_CERT=$work/server.crt NGINX_TLS_KEY=$work/server.key NGINX_HTTP2=1 serve secure "$work/site"
delayed slow_plain "$plain_PORT"
delayed slow_secure "$secure_PORT"

python3 - "$work/site" "$slow_plain_PORT" "$slow_secure_PORT" <<'PY'
import os, sys
site, plain, secure = sys.argv[1], sys.argv[2], sys.argv[3]
def image(n):
    return b"\x89PNG\r\n\x1a\n" + bytes((n * 7 + i * 13) & 0xFF for i in range(20 * 1024 - 8))
for n in range(1000):
    with open(os.path.join(site, "img", "i%04d.png" % n), "wb") as f:
        f.write(image(n))
def page(name, base, sources):
    with open(os.path.join(site, name), "w", encoding="utf-8") as f:
        f.write("<html><head><title>画像の一覧</title></head><body>\n")
        for n, source in enumerate(sources):
            f.write('<p>写真 %d <img src="%s/%s" alt="写真"></p>\n' % (n, base, source))
        f.write("</body></html>\n")
for scheme, port in (("http", plain), ("https", secure)):
    base = "%s://127.0.0.1:%s" % (scheme, port)
    page("%s100.html" % scheme, base, ["img/i%04d.png" % n for n in range(100)])
    page("%s1000.html" % scheme, base, ["img/i%04d.png" % n for n in range(1000)])
page("same500.html", "http://127.0.0.1:%s" % plain, ["img/i0000.png"] * 500)
PY

unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
install_pagrove() {  # install_pagrove NAME BUILD
  mkdir -p "$work/$1"
  # The libraries go beside it, so that a rebuild of that folder meanwhile changes nothing.
  cp "$2/pagrove" "$2"/libpagrove_*.so "$work/$1/"
}
install_pagrove new "$build"
tools=(new)
if [[ -n ${OLD_BUILD:-} ]]; then install_pagrove old "$OLD_BUILD"; tools+=(old); fi

# pagrove_for TOOL URL FOLDER: Pagrove.ini for one slot saving URL and its images into FOLDER.
pagrove_for() {
  {
    printf '[OnOff]\n01=1\n[01]\nURL=%s\nSavePath=%s\nFileName=page.html\nGetImage=1\n' "$2" "$3"
    if [[ -n ${CONNECTIONS:-} ]]; then printf '[OPTION]\nconnections=%s\n' "$CONNECTIONS"; fi
  } > "$work/$1/Pagrove.ini"
}

# timed NAME RUNS PREPARE COMMAND...: runs PREPARE then COMMAND RUNS times, appends the seconds
# of each run to $work/NAME.
timed() {
  local name=$1 count=$2 prepare=$3
  shift 3
  for _ in $(seq "$count"); do
    eval "$prepare"
    local start end
    start=$(date +%s.%N)
    "$@" > "$work/last.out" 2> "$work/last.err" || { echo "$name failed: $*" >&2; tail "$work/last.out" "$work/last.err" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc >> "$work/$name"
  done
}
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
saved_lines() { grep -c '^\[成功\] ' "$work/last.out" || true; }
ratio() { echo "$1 / $2" | bc -l; }

declare -A result
# measure ROW SCHEME IMAGES COUNT: first run into empty folders, for every tool.
measure_first() {
  local row=$1 scheme=$2 images=$3 count=$4 port
  [[ $scheme == http ]] && port=$slow_plain_PORT || port=$slow_secure_PORT
  local url="$scheme://127.0.0.1:$port/$scheme$images.html"
  for tool in "${tools[@]}"; do
    pagrove_for "$tool" "$url" "$work/out-$tool"
    timed "$row-$tool" "$count" "rm -rf '$work/out-$tool'; mkdir '$work/out-$tool'" "$work/$tool/pagrove" -auto
    [[ $(saved_lines) -eq $images ]] || { echo "$tool saved $(saved_lines) of $images" >&2; exit 1; }
  done
  timed "$row-wget" "$count" "rm -rf '$work/wget'; mkdir '$work/wget'" \
    wget -p -nd -q --ca-certificate="$CURL_CA_BUNDLE" -P "$work/wget" "$url"
  timed "$row-wget2" "$count" "rm -rf '$work/wget2'; mkdir '$work/wget2'" \
    wget2 -p -nd -q --ca-certificate="$CURL_CA_BUNDLE" -P "$work/wget2" "$url"
  for f in "$work"/site/img/i00[0-9][0-9].png; do
    cmp -s "$f" "$work/out-new/$(basename "$f")" || { echo "differs: $f" >&2; exit 1; }
  done
}
# measure_touched ROW SCHEME: the 100-image page touched, every folder holding its images.
measure_touched() {
  local row=$1 scheme=$2 port
  [[ $scheme == http ]] && port=$slow_plain_PORT || port=$slow_secure_PORT
  local url="$scheme://127.0.0.1:$port/${scheme}100.html"
  for tool in "${tools[@]}"; do
    pagrove_for "$tool" "$url" "$work/out-$tool"
    "$work/$tool/pagrove" -auto > /dev/null
    timed "$row-$tool" "$runs_small" "touch '$work/site/${scheme}100.html'" "$work/$tool/pagrove" -auto
  done
  wget -N -p -nd -q --ca-certificate="$CURL_CA_BUNDLE" -P "$work/wget" "$url"
  timed "$row-wget" "$runs_small" "touch '$work/site/${scheme}100.html'" \
    wget -N -p -nd -q --ca-certificate="$CURL_CA_BUNDLE" -P "$work/wget" "$url"
  wget2 -N -p -nd -q --ca-certificate="$CURL_CA_BUNDLE" -P "$work/wget2" "$url"
  timed "$row-wget2" "$runs_small" "touch '$work/site/${scheme}100.html'" \
    wget2 -N -p -nd -q --ca-certificate="$CURL_CA_BUNDLE" -P "$work/wget2" "$url"
}

if wanted http100; then measure_first http100 http 100 "$runs_small"; fi
if wanted http-touched; then measure_touched http-touched http; fi
if wanted http1000; then measure_first http1000 http 1000 "$runs_large"; fi
if wanted https100; then measure_first https100 https 100 "$runs_small"; fi
if wanted https-touched; then measure_touched https-touched https; fi
if wanted https1000; then measure_first https1000 https 1000 "$runs_large"; fi

# 500 tags of one image: requests per run.
if wanted same500; then
requests() { wc -l < "$plain_DIR/access.log"; }
pagrove_for new "http://127.0.0.1:$slow_plain_PORT/same500.html" "$work/out-new"
before=$(requests)
timed same-new "$runs_small" "rm -rf '$work/out-new'; mkdir '$work/out-new'" "$work/new/pagrove" -auto
same_requests=$(( ($(requests) - before) / runs_small ))
fi

if wanted connections; then

# Connections on loopback: 40 https hosts (ports) of 5 images each; two slots on one https host.
mkdir -p "$work/hosts"
listen=""
host_ports=()
for h in $(seq 40); do
  p=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  host_ports+=("$p")
  listen+="listen 127.0.0.1:$p ssl http2; "
done
python3 - "$work/hosts" "${host_ports[@]}" <<'PY'
import os, sys
site, ports = sys.argv[1], sys.argv[2:]
os.makedirs(os.path.join(site, "img"), exist_ok=True)
for n in range(5):
    with open(os.path.join(site, "img", "h%d.png" % n), "wb") as f:
        f.write(bytes((n * 5 + i) & 0xFF for i in range(20 * 1024)))
with open(os.path.join(site, "hosts.html"), "w") as f:
    f.write("<html><body>\n")
    for port in ports:
        for n in range(5):
            f.write('<img src="https://127.0.0.1:%s/img/h%d.png?p=%s">\n' % (port, n, port))
    f.write("</body></html>\n")
PY
NGINX_TLS_CERT=$work/server.crt NGINX_TLS_KEY=$work/server.key NGINX_HTTP2=1 serve hosts "$work/hosts" \
  "$listen"
printf '[OnOff]\n01=1\n[01]\nURL=https://127.0.0.1:%s/hosts.html\nSavePath=%s\nFileName=hosts.html\nGetImage=1\n' \
  "$hosts_PORT" "$work/hostsout" > "$work/new/Pagrove.ini"
mkdir -p "$work/hostsout"
before=$(wc -l < "$hosts_DIR/access.log")  # the readiness check's request
"$work/new/pagrove" -auto > "$work/hosts.out"
tail -n +"$((before + 1))" "$hosts_DIR/access.log" > "$work/hosts.log"
[[ $(grep -c '^\[成功\] ' "$work/hosts.out") -eq 200 ]] || { echo "40 hosts: not every image saved" >&2; exit 1; }
hosts_connections=$(awk '{ print $1 }' "$work/hosts.log" | sort -u | wc -l)
hosts_doubled=$(awk '{ print $NF, $1 }' "$work/hosts.log" | sort -u | awk '{ n[$1]++ } END { for (p in n) if (n[p] > 1) c++; print c + 0 }')
hosts_h2=$(grep -c ' HTTP/2.0 ' "$work/hosts.log" || true)
hosts_requests=$(wc -l < "$work/hosts.log")

# Two slots on one https host, on loopback.
# The page's images point at the server through the delay proxy: a copy points at it directly.
sed "s/127.0.0.1:$slow_secure_PORT/127.0.0.1:$secure_PORT/g" "$work/site/https100.html" > "$work/site/https100-direct.html"
url="https://127.0.0.1:$secure_PORT/https100-direct.html"
printf '[OnOff]\n01=1\n02=1\n[01]\nURL=%s\nSavePath=%s\nFileName=a.html\nGetImage=1\n[02]\nURL=%s\nSavePath=%s\nFileName=b.html\nGetImage=1\n' \
  "$url" "$work/two" "$url" "$work/two" > "$work/new/Pagrove.ini"
mkdir -p "$work/two"
before=$(wc -l < "$secure_DIR/access.log")
"$work/new/pagrove" -auto > "$work/two.out"
two_connections=$(tail -n +"$((before + 1))" "$secure_DIR/access.log" | awk '{ print $1 }' | sort -u | wc -l)
two_requests=$(( $(wc -l < "$secure_DIR/access.log") - before ))
fi

rtt=$((2 * delay))
# Round trips Pagrove's design needs for N images after the connection (1, or 2 with TLS) and
# the page's HEAD and GET (2 over HTTP/1.1; 1 over HTTP/2, where they go out together).
# HTTP/1.1: a HEAD and a GET per image, `connections` at a time. HTTP/2: the probes 120 at a
# time, each GET as soon as its probe is back, 48 files at a time (later probes overlap the
# GETs); with nothing to fetch, the probes alone.
limit_http() { echo $(( 1 + 2 + $2 * (($1 + connections - 1) / connections) )); }  # limit_http IMAGES REQUESTS_PER_IMAGE
limit_h2_first() { echo $(( 2 + 1 + 1 + ($1 + window - 1) / window )); }
limit_h2_probes() { echo $(( 2 + 1 + ($1 + 119) / 120 )); }
report() {  # report LABEL ROW PEER GOAL LIMIT_RTTS
  local new wget wget2 line
  [[ -s $work/$2-new ]] || return 0
  new=$(median "$2-new"); wget=$(median "$2-wget"); wget2=$(median "$2-wget2")
  line=$(printf '%-34s new %6.2f s' "$1" "$new")
  if [[ -n ${OLD_BUILD:-} ]]; then line+=$(printf '  old %6.2f s' "$(median "$2-old")"); fi
  line+=$(printf '  wget %6.2f s  wget2 %6.2f s  new/wget %.2f  new/wget2 %.2f' "$wget" "$wget2" \
    "$(ratio "$new" "$wget")" "$(ratio "$new" "$wget2")")
  if [[ -n ${OLD_BUILD:-} ]]; then line+=$(printf '  old/wget2 %.2f' "$(ratio "$(median "$2-old")" "$wget2")"); fi
  line+=$(printf '  goal %s  limit %d RTT = %.2f s' "$4" "$5" "$(echo "$5 * $rtt / 1000" | bc -l)")
  echo "$line"
}
echo "round trip $rtt ms, images of 20 KB, medians of $runs_small runs ($runs_large for 1 000 images), connections $connections, window $window"
report "http, 100 images, first run" http100 wget "new/wget <= 0.40" "$(limit_http 100 2)"
report "http, 1 000 images, first run" http1000 wget "new/wget <= 0.40" "$(limit_http 1000 2)"
report "http, page changed, images not" http-touched wget2 "new/wget2 <= 0.9" "$(limit_http 100 1)"
report "https h2, 100 images, first run" https100 wget2 "new/wget2 <= 1.0 (0.5)" "$(limit_h2_first 100)"
report "https h2, 1 000 images, first run" https1000 wget2 "new/wget2 <= 1.0 (0.5)" "$(limit_h2_first 1000)"
report "https h2, page changed, images not" https-touched wget2 "new/wget2 <= 1.0" "$(limit_h2_probes 100)"
if wanted same500; then
  printf '%-34s new %6.2f s, %d requests per run\n' "500 tags of one image (http)" "$(median same-new)" "$same_requests"
fi
if wanted connections; then
  echo "two slots on one https host (loopback): $two_connections connection(s) for $two_requests requests (goal 1)"
  echo "40 https hosts x 5 images, the page on a 41st (loopback): $hosts_connections connections for $hosts_requests requests, $hosts_h2 over HTTP/2, $hosts_doubled host(s) with more than one (goal <= 1 per host)"
fi
