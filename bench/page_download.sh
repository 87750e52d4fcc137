#!/usr/bin/env bash
# Saving one large non-HTML file: pagrove -auto against curl -o, same nginx, same run.
# Usage: bench/page_download.sh [SIZE_MIB]   (default 1024)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
size_mib=${1:-1024}
work=$(mktemp -d)
trap 'stop_nginx; rm -rf "$work"' EXIT

mkdir -p "$work/site" "$work/app" "$work/out"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$work/site/big.bin"
start_nginx "$work/site"
cp "$here/build/pagrove" "$work/app/pagrove"
cat > "$work/app/Pagrove.ini" <<INI
[OnOff]
01=1
[01]
URL=http://127.0.0.1:$NGINX_PORT/big.bin
SavePath=$work/out
FileName=big.bin
INI

export -n DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM || true
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
# Each run starts with the previous run's gigabyte on disk, so that its write-back does not
# land in the next run's time.
hyperfine --warmup 1 --runs 7 --prepare sync --export-json "$work/result.json" \
  -n curl "curl -s -o $work/out/curl.bin http://127.0.0.1:$NGINX_PORT/big.bin" \
  -n pagrove "$work/app/pagrove -auto"
cmp "$work/site/big.bin" "$work/out/big.bin"
python3 - "$work/result.json" <<'PY'
import json, sys
results = {x["command"]: x for x in json.load(open(sys.argv[1]))["results"]}
for kind in ("mean", "median"):
    wall = {name: r[kind] for name, r in results.items()}
    print(f"{kind} wall time: curl {wall['curl']:.3f} s, pagrove {wall['pagrove']:.3f} s, ratio {wall['pagrove']/wall['curl']:.3f}")
cpu = {name: r["user"] + r["system"] for name, r in results.items()}
print(f"mean CPU time (user + system): curl {cpu['curl']:.3f} s, pagrove {cpu['pagrove']:.3f} s, ratio {cpu['pagrove']/cpu['curl']:.3f}")
PY
echo "peak RSS pagrove: $(peak_kib "$work/app/pagrove" -auto) KiB for ${size_mib} MiB"
echo "peak RSS curl:    $(peak_kib curl -s -o "$work/out/curl.bin" "http://127.0.0.1:$NGINX_PORT/big.bin") KiB"
