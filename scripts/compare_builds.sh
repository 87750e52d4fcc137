#!/usr/bin/env bash
# Runs two builds of Pagrove through the same unattended set-ups against nginx on loopback and
# shows every difference in what a user gets: stdout, stderr, exit status, saved files (names,
# modes, bytes), Pagrove.ini and Pagrove.log. For a change that must not change behaviour.
#   scripts/compare_builds.sh OLD_FOLDER NEW_FOLDER
# Each folder holds a built pagrove with its libraries (a build folder will do). Every set-up
# runs with no display and with a display that cannot be opened (offscreen window); the set-ups
# that end without a message box also run on a real window when xvfb-run is there (a box there
# waits for a click). The run's date and time in the log are masked, and the client's connection
# lines are left out: with several connections, how many connects there are and which image's
# line each falls before depends on which connection came free first. Exits 1 when anything differs.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
source "$here/bench/nginx.sh"
old=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
work=$(mktemp -d /tmp/pagrove-compare.XXXXXX)
nginx_pids=()
nginx_dirs=()
stop_servers() {
  for pid in "${nginx_pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
  for dir in "${nginx_dirs[@]}"; do rm -rf "$dir"; done
}
trap 'stop_servers; rm -rf "$work"' EXIT
# serve ROOT EXTRA: nginx (https with NGINX_TLS_CERT and NGINX_TLS_KEY set), its port printed.
serve() {
  start_nginx "$1" "$2" >&2
  nginx_pids+=("$NGINX_PID")
  nginx_dirs+=("$NGINX_DIR")
}

site=$work/site
mkdir -p "$site/img" "$site/docs"
cp -r "$here/tests/fixtures/image_site/." "$site/"
python3 - "$site" <<'PY'
import sys
site = sys.argv[1]
def png(n, size):
    return b"\x89PNG\r\n\x1a\n" + bytes((n * 31 + i * 7) & 0xFF for i in range(size))
for n in range(12):
    open(f"{site}/img/p{n}.png", "wb").write(png(n, 3000 + n * 500))
open(f"{site}/img/root.png", "wb").write(png(90, 4000))
open(f"{site}/img/abs.png", "wb").write(png(91, 5000))
open(f"{site}/logo.gif", "wb").write(b"GIF89a" + bytes(range(200)))
open(f"{site}/up.png", "wb").write(png(92, 800))
PY
locations='location = /moved { return 302 /gallery.html; } location = /teapot { return 418; }'
serve "$site" "$locations"
base="http://127.0.0.1:$NGINX_PORT"
plain_port=$NGINX_PORT
# https with HTTP/2 offered, and https with HTTP/1.1 only, from a test authority.
make_test_ca "$work"
export CURL_CA_BUNDLE=$work/ca.crt
NGINX_TLS_CERT=$work/server.crt NGINX_TLS_KEY=$work/server.key NGINX_HTTP2=1 serve "$site" "$locations"
h2="https://127.0.0.1:$NGINX_PORT"
NGINX_TLS_CERT=$work/server.crt NGINX_TLS_KEY=$work/server.key serve "$site" "$locations"
h1="https://127.0.0.1:$NGINX_PORT"
NGINX_PORT=$plain_port
sed -i "s|{SITE}|$base|g" $(grep -rl '{SITE}' "$site" || true)
{
  echo '<html><head><meta charset="utf-8"><title>写真</title></head><body>'
  for n in 0 1 2 3 4 5; do echo "<img src=\"img/p$n.png\">"; done
  echo '<img src="img/missing.png"><img src="data:image/png;base64,AAAA"><img src="img/p1.png">'
  echo "<img src=\"$base/img/p7.png\"><IMG SRC='img/p8.png'><!-- <img src=\"img/p9.png\"> -->"
  echo '<img src="pagrove"><img src="Pagrove.ini"><img src=".bashrc"><img src="sub/../img/p10.png">'
  echo '</body></html>'
} > "$site/gallery.html"
printf '<html><head><meta charset="Shift_JIS"></head><body>\x93\xfa\x96\x7b\x8c\xea<img src="img/p11.png"></body></html>' \
  > "$site/sjis.html"

# slot N URL FOLDER FILE IMAGES: one slot's lines of Pagrove.ini.
slot() {
  printf '[%02d]\nURL=%s\nSavePath=%s\nFileName=%s\nGetImage=%s\n' "$1" "$2" "$3" "$4" "$5"
}
# Each set-up: a name and the Pagrove.ini it runs with ("-" for none). $app and $out are the
# program's and the save folder, the same for both builds.
app=$work/app
out=$work/out
setup() {
  case $1 in
    no-settings) echo - ;;
    page-only) printf '[OnOff]\n01=1\n'; slot 1 "$base/index.html" "$out" page.html 0 ;;
    images) printf '[OnOff]\n01=1\n'; slot 1 "$base/gallery.html" "$out" gallery.html 1 ;;
    images-logged-offline)
      printf '[OnOff]\n01=1\n02=1\n'; slot 1 "$base/gallery.html" "$out" g.html 1
      slot 2 "$base/sjis.html" "$out/sub" s.html 1; printf '[OPTION]\nLogOutput=1\noffline=1\n' ;;
    redirect-and-status)
      printf '[OnOff]\n01=1\n02=1\n03=1\n'; slot 1 "$base/moved" "$out" moved.html 1
      slot 2 "$base/teapot" "$out" tea.html 0; slot 3 "$base/img/root.png" "$out" root.png 0
      printf '[OPTION]\nLogOutput=1\n' ;;
    unreachable)
      printf '[OnOff]\n01=1\n02=1\n'; slot 1 "http://127.0.0.1:9/x.html" "$out" x.html 0
      slot 2 "$base/index.html" "$out" after.html 0 ;;
    refused-kinds)
      printf '[OnOff]\n01=1\n02=1\n03=1\n'; slot 1 "ftp://127.0.0.1/x" "$out" x.html 0
      slot 2 "https://127.0.0.1:$NGINX_PORT/index.html" "$out" s.html 0; slot 3 "$base/index.html" "$out" pagrove 0
      printf '[OPTION]\nhttps=0\n' ;;
    https)
      printf '[OnOff]\n01=1\n02=1\n03=1\n04=1\n05=1\n06=1\n'; slot 1 "$h2/gallery.html" "$out" h2.html 1
      slot 2 "$h2/teapot" "$out" tea.html 0; slot 3 "$h2/moved" "$out" moved.html 1
      slot 4 "$h1/index.html" "$out" h1.html 0; slot 5 "$h1/moved" "$out" h1moved.html 0
      slot 6 "$h2/index.html" "$out/missing" x.html 0 ;;
    https-one-connection)
      printf '[OnOff]\n01=1\n02=1\n[OPTION]\nconnections=1\n'; slot 1 "$h2/index.html" "$out" a.html 0
      slot 2 "$h1/teapot" "$out" b.html 0 ;;
    ten-slots)
      printf '[OnOff]\n'; for n in $(seq 10); do printf '%02d=%d\n' "$n" $((n % 3 != 0)); done
      for n in $(seq 10); do slot "$n" "$base/ja/sjis/page.html" "$out" "p$n.html" $((n % 2)); done ;;
    *) return 1 ;;
  esac
}
setups=${SETUPS:-"no-settings page-only images images-logged-offline redirect-and-status unreachable refused-kinds https https-one-connection ten-slots"}
window_setups="page-only ten-slots"
command -v xvfb-run > /dev/null || window_setups=""

connection_line='^(.* と接続中。|接続。|切断中。|切断されました。)$'
comparable() {
  tr -d '\r' | grep -Ev "$connection_line" |
    sed -E 's/^[0-9]{1,2} [A-Z][a-z]{2} [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}/<date and time>/' || true
}

# run BUILD SETUP MODE: one run, its results written to $work/result.
run() {
  rm -rf "$app" "$out"
  mkdir -p "$app" "$out"
  cp -a "$1"/pagrove "$1"/libpagrove_*.so "$app/" 2>/dev/null || cp -a "$1"/pagrove "$app/"
  local ini
  ini=$(setup "$2")
  [[ $ini == - ]] || printf '%s\n' "$ini" > "$app/Pagrove.ini"
  local status=0
  (
    cd "$app"
    unset WAYLAND_DISPLAY QT_QPA_PLATFORM
    export HOME=$work/home
    case $3 in
      headless) unset DISPLAY; exec ./pagrove -auto ;;
      offscreen) export DISPLAY=:199; exec ./pagrove -auto ;;
      window) exec xvfb-run -a -s '-screen 0 1280x1024x24' ./pagrove -auto ;;
    esac
  ) > "$work/stdout" 2> "$work/stderr" || status=$?
  {
    echo "status $status"
    echo "--- stdout"; comparable < "$work/stdout"
    echo "--- stderr"; grep -v '^QStandardPaths: \|^xvfb-run' "$work/stderr" || true
    echo "--- files"
    # Pagrove.log without its size: that counts the connection lines, which are left out below.
    (cd "$work" && find app out -type f ! -name 'pagrove' ! -name 'libpagrove_*.so' \
      \( -name Pagrove.log -printf '%p %m\n' -o -printf '%p %m %s\n' \) | sort)
    (cd "$work" && find app out -type f ! -name 'pagrove' ! -name 'libpagrove_*.so' ! -name Pagrove.log -print0 |
      sort -z | xargs -0r sha256sum)
    if [[ -f $app/Pagrove.log ]]; then echo "--- Pagrove.log"; comparable < "$app/Pagrove.log"; fi
  } > "$work/result"
}

differences=0
for s in $setups; do
  modes="headless offscreen"
  [[ " $window_setups " == *" $s "* ]] && modes="$modes window"
  for m in $modes; do
    run "$old" "$s" "$m"; mv "$work/result" "$work/old.result"
    run "$new" "$s" "$m"; mv "$work/result" "$work/new.result"
    if diff -u "$work/old.result" "$work/new.result" > "$work/diff"; then
      printf 'same       %-24s %-10s (%s)\n' "$s" "$m" "$(head -n1 "$work/old.result")"
    else
      printf 'DIFFERENT  %-24s %s\n' "$s" "$m"; cat "$work/diff"; differences=1
    fi
  done
done
exit $differences
