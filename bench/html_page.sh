#!/usr/bin/env bash
# Peak memory while saving one large text/html page: pagrove -auto against curl -o, same nginx,
# same run. The goal is a memory use that stays flat in the size of the page (<= 64 MiB).
# Usage: [PAGROVE=path/to/pagrove] bench/html_page.sh [SIZE_MIB]   (default 1024)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
size_mib=${1:-1024}
pagrove=${PAGROVE:-$here/build/pagrove}
work=$(mktemp -d)
trap 'stop_nginx; rm -rf "$work"' EXIT

mkdir -p "$work/site" "$work/app" "$work/out"
(yes '<p>Pagrove keeps local copies of web pages. 0123456789 abcdefghijklmnopqrstuvwxyz</p>' || true) |
  head -c "$((size_mib * 1024 * 1024))" > "$work/site/big.html"
start_nginx "$work/site"
cp "$pagrove" "$work/app/pagrove"
cat > "$work/app/Pagrove.ini" <<INI
[OnOff]
01=1
[01]
URL=http://127.0.0.1:$NGINX_PORT/big.html
SavePath=$work/out
FileName=big.html
INI

export -n DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
measure() {
  local name=$1 log
  shift
  log=$(mktemp)
  /usr/bin/time -v "$@" >/dev/null 2>"$log" || true
  awk -F': ' -v name="$name" '/Elapsed \(wall clock\)/ {wall=$2} /Maximum resident set size/ {peak=$2}
    END {printf "%-8s peak RSS %7.1f MiB, wall %s\n", name, peak / 1024, wall}' "$log"
  rm -f "$log"
}
echo "== one ${size_mib} MiB text/html page"
measure pagrove "$work/app/pagrove" -auto
cmp "$work/site/big.html" "$work/out/big.html" && echo "pagrove saved the page whole"
rm -f "$work/out/big.html"
measure curl curl -s -o "$work/out/curl.html" "http://127.0.0.1:$NGINX_PORT/big.html"
