#!/usr/bin/env bash
# Stylesheets built to make a CSS reference scanner slow, same nginx on loopback, same run: a
# page with one image and one stylesheet of SIZE MB of one hostile form ("url(" without ")",
# comment openings, a quote broken by line ends after @import, invalid unquoted url(a b,
# backslashes, one url(x.png) after another), kept with offline=1: pagrove -auto against the
# same run on a plain stylesheet of the same size (goal <= 5 x), and one wget -p of each (which
# reads stylesheets too) as the peer, stopped after WGET_LIMIT seconds (default 60).
# Usage: [RUNS=3] [PAGROVE=build/pagrove] bench/hostile_stylesheets.sh [SIZE_MB...]  (default 1 2)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
sizes=("$@")
[[ ${#sizes[@]} -gt 0 ]] || sizes=(1 2)
wget_limit=${WGET_LIMIT:-60}
pagrove=${PAGROVE:-$here/build/pagrove}
runs=${RUNS:-3}
forms=(unclosed-url comments broken-import bad-url backslashes many-urls)
work=$(mktemp -d "${BENCH_TMP:-/tmp}/pagrove-hostile-css.XXXXXX")
trap 'stop_nginx; rm -rf "$work"' EXIT
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/site"
python3 - "$work/site" "${sizes[@]}" <<'PY'
import os, sys
site, sizes = sys.argv[1], sys.argv[2:]
pieces = {
    "plain": "a{color:red}\n",
    "unclosed-url": "url(",
    "comments": "/*",
    "broken-import": "@import '\n",
    "bad-url": "url(a b",
    "backslashes": "\\",
    "many-urls": "a{background:url(x.png)}\n",
}
open(os.path.join(site, "x.png"), "wb").write(b"\x89PNG\r\n\x1a\n" + bytes(range(256)))
for size in sizes:
    for form, piece in pieces.items():
        count = int(size) * 2**20 // len(piece)
        with open(os.path.join(site, f"{form}{size}.css"), "w") as f:
            f.write("b{background:url(x.png)}\n" + piece * count)
        with open(os.path.join(site, f"{form}{size}.html"), "w") as f:
            f.write(f'<html><head><link rel="stylesheet" href="{form}{size}.css"></head>'
                    '<body><img src="x.png"></body></html>\n')
PY
start_nginx "$work/site" "types { text/html html; text/css css; image/png png; }"
base="http://127.0.0.1:$NGINX_PORT"

# install NAME PAGE: a pagrove of its own with one slot keeping PAGE with offline=1.
install() {
  rm -rf "$work/$1"
  mkdir -p "$work/$1/out"
  cp "$pagrove" "$work/$1/pagrove"
  printf '[OnOff]\n01=1\n[01]\nURL=%s/%s\nSavePath=%s/out\nFileName=%s\nGetImage=1\n[OPTION]\noffline=1\n' \
    "$base" "$2" "$work/$1" "$2" > "$work/$1/Pagrove.ini"
}

# wget_seconds PAGE: one wget -p of PAGE, its wall time, or "> limit" when it was stopped.
wget_seconds() {
  rm -rf "$work/wget"
  local start end
  start=$(date +%s.%N)
  if timeout "$wget_limit" wget -q -p -P "$work/wget" "$base/$1"; then
    end=$(date +%s.%N)
    python3 -c "print(f'{$end - $start:.3f} s')"
  else
    echo "> $wget_limit s"
  fi
}

echo "| stylesheet | pagrove, plain | pagrove, hostile | ratio | wget -p, plain | wget -p, hostile |"
echo "|---|---|---|---|---|---|"
for size in "${sizes[@]}"; do
  install plain "plain$size.html"
  for form in "${forms[@]}"; do
    install hostile "$form$size.html"
    hyperfine -N -i --warmup 1 --runs "$runs" --export-json "$work/result.json" \
      -n plain "$work/plain/pagrove -auto" -n hostile "$work/hostile/pagrove -auto" >/dev/null
    python3 - "$work/result.json" "$size MB, $form" "$(wget_seconds "plain$size.html")" \
      "$(wget_seconds "$form$size.html")" <<'PY'
import json, sys
r = {x["command"]: x["mean"] for x in json.load(open(sys.argv[1]))["results"]}
print(f"| {sys.argv[2]} | {r['plain']:.3f} s | {r['hostile']:.3f} s | {r['hostile'] / r['plain']:.2f} x "
      f"| {sys.argv[3]} | {sys.argv[4]} |")
PY
    "$work/hostile/pagrove" -auto > "$work/run.log" || true
    grep -q "^\[成功\] $base/$form$size.css" "$work/run.log" || { echo "the $form stylesheet was not kept" >&2; exit 1; }
  done
done
