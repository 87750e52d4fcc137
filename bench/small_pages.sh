#!/usr/bin/env bash
# Many short unattended runs: ten small pages on nginx on loopback, a Pagrove.ini with ten
# slots (images off) beside a copy of pagrove, RUNS runs of `pagrove -auto` without a display
# against RUNS runs of one curl process doing the same ten HEAD+GET pairs (--next between
# requests, so curl keeps its connection across them as pagrove does). Start-up is most of
# such a run. Prints mean and total wall time of each, their ratio (goal <= 1.5 x curl) and
# pagrove's peak memory.
# Usage: [RUNS=100] [PAGROVE=build/pagrove] bench/small_pages.sh
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
pagrove=${PAGROVE:-$here/build/pagrove}
runs=${RUNS:-100}
work=$(mktemp -d "${BENCH_TMP:-/tmp}/pagrove-small.XXXXXX")
NGINX_PID=""
trap '[[ -n $NGINX_PID ]] && stop_nginx; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/site" "$work/app/out" "$work/curl"
for n in $(seq 1 10); do
  printf '<html><head><title>Page %d</title></head><body><p>Small page number %d.</p></body></html>\n' \
    "$n" "$n" > "$work/site/p$n.html"
done
start_nginx "$work/site"
base="http://127.0.0.1:$NGINX_PORT"

cp "$pagrove" "$work/app/pagrove"
{
  printf '[OnOff]\n'
  for n in $(seq 1 10); do printf '%02d=1\n' "$n"; done
  for n in $(seq 1 10); do
    printf '[%02d]\nURL=%s/p%d.html\nSavePath=%s/app/out\nFileName=p%d.html\nGetImage=0\n' \
      "$n" "$base" "$n" "$work" "$n"
  done
} > "$work/app/Pagrove.ini"

curl_args=(-s)
for n in $(seq 1 10); do
  (( n > 1 )) && curl_args+=(--next -s)
  curl_args+=(-I -o /dev/null "$base/p$n.html" --next -s -o "$work/curl/p$n.html" "$base/p$n.html")
done
curl_command="curl ${curl_args[*]}"

# One run of each first: both must save all ten pages.
"$work/app/pagrove" -auto > "$work/run.log" || { cat "$work/run.log" >&2; echo "pagrove -auto failed" >&2; exit 1; }
$curl_command
for n in $(seq 1 10); do
  cmp -s "$work/site/p$n.html" "$work/app/out/p$n.html" || { echo "pagrove did not save p$n.html" >&2; exit 1; }
  cmp -s "$work/site/p$n.html" "$work/curl/p$n.html" || { echo "curl did not save p$n.html" >&2; exit 1; }
done
heads=$(grep -c '"HEAD ' "$NGINX_DIR/access.log" || true)
[[ $heads -eq 20 ]] || { echo "expected 20 HEAD requests in the first two runs, nginx saw $heads" >&2; exit 1; }

# In rounds, so that the load of the machine falls on both alike.
rounds=5
for round in $(seq "$rounds"); do
  hyperfine -N --warmup 2 --runs "$(( (runs + rounds - 1) / rounds ))" --export-json "$work/round$round.json" \
    -n curl "$curl_command" -n pagrove "$work/app/pagrove -auto" >/dev/null
done
peak=$(peak_kib "$work/app/pagrove" -auto)
python3 - "$runs" "$peak" "$work"/round*.json <<'PY'
import json, statistics, sys
runs, peak = int(sys.argv[1]), int(sys.argv[2])
times = {"curl": [], "pagrove": []}
for name in sys.argv[3:]:
    for x in json.load(open(name))["results"]:
        times[x["command"]] += x["times"]
print(f"{runs} runs x 10 slots (HEAD+GET each), load {open('/proc/loadavg').read().split()[0]}")
for command, t in times.items():
    print(f"{command:8}mean {statistics.mean(t) * 1000:6.1f} ms  median {statistics.median(t) * 1000:6.1f} ms"
          f"  total {statistics.mean(t) * runs:6.2f} s")
ratio = statistics.mean(times["pagrove"]) / statistics.mean(times["curl"])
print(f"ratio {ratio:.2f} x curl (goal <= 1.5), pagrove peak memory {peak / 1024:.1f} MiB")
PY
