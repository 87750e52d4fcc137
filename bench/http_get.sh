#!/usr/bin/env bash
# Streams a 1 GiB body from a local nginx through HttpClient and through curl, and compares
# time and peak memory. Usage: [OUT=file] bench/http_get.sh [build dir] [runs]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-3}
cmake "$build" -DPAGROVE_BENCH=ON >/dev/null
cmake --build "$build" --target bench_http_get -j2 >/dev/null

work=$(mktemp -d)
trap 'kill "$(cat "$work/nginx.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/www" "$work/tmp"
chmod 755 "$work" "$work/www"
truncate -s 1G "$work/www/big.bin"
chmod 644 "$work/www/big.bin"
# nginx cannot listen on port 0: try free-looking ports until one binds.
start_nginx() {
  local port=$1
  cat >"$work/nginx.conf" <<CONF
  worker_processes 1;
  pid $work/nginx.pid;
  error_log $work/error.log;
  events { worker_connections 64; }
  http {
    access_log off;
    client_body_temp_path $work/tmp; proxy_temp_path $work/tmp; fastcgi_temp_path $work/tmp;
    uwsgi_temp_path $work/tmp; scgi_temp_path $work/tmp;
    types { application/octet-stream bin; }
    sendfile on;
    server { listen 127.0.0.1:$port; root $work/www; }
  }
CONF
  /usr/sbin/nginx -c "$work/nginx.conf" -p "$work" 2>/dev/null
}
for _ in $(seq 20); do
  port=$((20000 + RANDOM % 40000))
  start_nginx "$port" && break
done
[[ -s "$work/nginx.pid" ]] || { echo "nginx did not start" >&2; exit 1; }
url="http://127.0.0.1:$port/big.bin"

measure() {  # label, command...
  local label=$1; shift
  for _ in $(seq "$runs"); do
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null
    read -r seconds kib <"$work/time"
    echo "$label $seconds $kib"
  done
}
out=${OUT:-/dev/null}  # OUT=<file> times writing to disk as well
{
  measure curl curl -sf -o "$out" "$url"
  measure pagrove "$build/bench_http_get" "$url" "$out"
} | tee "$work/results" | awk '{ printf "%-8s %6.2f s  %7.1f MiB/s  peak %6.1f MiB\n", $1, $2, 1024/$2, $3/1024 }'
awk '{ best[$1] = (best[$1] == "" || $2 < best[$1]) ? $2 : best[$1] }
     END { printf "best: curl %.2f s, pagrove %.2f s: pagrove at %.0f%% of curl speed\n", best["curl"], best["pagrove"], 100 * best["curl"] / best["pagrove"] }' "$work/results"
