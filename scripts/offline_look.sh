#!/bin/bash
# Whether pages kept with offline=1 look as they do online, beside `wget -p -k` in the same run.
# Serves /usr/share/doc (Debian documentation packages: Sphinx, rustdoc, mdBook, javadoc,
# Doxygen, gi-docgen, MkDocs, gtk-doc, RDoc, texinfo) with nginx on loopback, keeps each page
# with "pagrove -auto" and with wget, screenshots it online in headless Chromium, stops the
# server, screenshots both kept copies from their folders at the same size (1280 x 900, top of
# the page), and prints the share of pixels that differ from the online shot. Meanwhile a
# logging server listens on the page's port: every request a kept page makes is counted. The last
# column compares Pagrove's kept copy with the page online with scripts off in both: what the
# page looks like apart from what its scripts draw (Pagrove keeps no scripts).
# Needs a built build/pagrove, nginx, wget, ImageMagick (compare), python3 and chromium
# (apt-get install chromium; not part of scripts/setup.sh, it is too heavy for CI) and the
# documentation packages of the page list below (apt-get install sphinx-doc rust-doc
# default-jdk-doc doxygen-doc libgtk-4-doc mkdocs-doc libglib2.0-doc asciidoctor-doc gnutls-doc).
# Usage: scripts/offline_look.sh [build folder] [folder for the screenshots]
# PAGES="path ..." (below /usr/share/doc) picks other pages.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
shots=$(realpath -m "${2:-/tmp/pagrove-offline-look}")
for tool in chromium nginx wget compare python3; do
    command -v "$tool" >/dev/null || { echo "$tool is needed" >&2; exit 1; }
done

default_pages="
sphinx-doc/html/index.html
sphinx-doc/html/usage/quickstart.html
rust-doc/html/std/index.html
rust-doc/html/std/vec/struct.Vec.html
rust-doc/html/book/ch01-01-installation.html
openjdk-17-doc/api/index.html
openjdk-17-doc/api/java.base/java/lang/String.html
doxygen/html/index.html
doxygen/html/commands.html
libgtk-4-doc/gtk4/visual_index.html
libgtk-4-doc/gtk4/class.Button.html
mkdocs/html/index.html
mkdocs/html/user-guide/writing-your-docs.html
libglib2.0-doc/glib/index.html
libglib2.0-doc/glib/glib-Hash-Tables.html
asciidoctor-doc/html/index.html
asciidoctor-doc/html/String.html
gnutls-doc/html/gnutls.html
"
read -r -a pages <<<"$(echo ${PAGES:-$default_pages})"

work=$(mktemp -d)
pids=()
stop_servers() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
    pids=()
}
cleanup() {
    stop_servers
    rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$shots"

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
start_nginx() {  # root port access-log [extra server directives]
    local dir=$work/nginx-$2-$RANDOM
    mkdir -p "$dir"
    cat >"$dir/nginx.conf" <<EOF
$([ "$(id -u)" = 0 ] && echo "user root;")
daemon off; master_process off; worker_processes 1;
pid $dir/nginx.pid; error_log $dir/error.log;
events { worker_connections 256; }
http {
  access_log $3; client_body_temp_path $dir/body; proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi; uwsgi_temp_path $dir/uwsgi; scgi_temp_path $dir/scgi;
  include /etc/nginx/mime.types;
  server { listen 127.0.0.1:$2; root $1; ${4:-} }
}
EOF
    nginx -p "$dir" -c "$dir/nginx.conf" &
    pids+=($!)
    for _ in $(seq 50); do (echo >"/dev/tcp/127.0.0.1/$2") 2>/dev/null && return 0; sleep 0.1; done
    echo "nginx did not start on port $2" >&2
    exit 1
}

sandbox=()
[ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
shoot() {  # url png [chromium flag...]
    local url=$1 png=$2 profile
    shift 2
    profile=$(mktemp -d -p "$work")
    timeout 60 chromium --headless "${sandbox[@]}" --disable-gpu --disable-quic --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync --hide-scrollbars \
        --user-data-dir="$profile" --window-size=1280,900 --virtual-time-budget=5000 \
        "$@" --screenshot="$png" "$url" >>"$work/chromium.log" 2>&1 || true
    rm -rf "$profile"
}
# A screenshot taken until two in a row agree (at most four): on a loaded machine a shot can
# come before the page has painted, and a page that animates never agrees with itself.
steady_shoot() {  # url png [chromium flag...]
    local url=$1 png=$2 tries
    shift 2
    shoot "$url" "$png" "$@"
    for tries in 1 2 3; do
        shoot "$url" "$png.again.png" "$@"
        if [ "$(compare -metric AE "$png" "$png.again.png" null: 2>&1 || true)" = 0 ]; then break; fi
        mv "$png.again.png" "$png"
    done
    rm -f "$png.again.png"
}
differing() {  # online.png kept.png: share of differing pixels in per cent
    local count
    count=$(compare -metric AE "$1" "$2" null: 2>&1 || true)
    [[ "$count" =~ ^[0-9.e+]+$ ]] || { echo "n/a"; return; }
    python3 -c "print(f'{100 * float($count) / (1280 * 900):.3f}')"
}

port=$(free_port)
start_nginx /usr/share/doc "$port" off
site=http://127.0.0.1:$port
# The same pages with every script refused, for the last column.
noscript_port=$(free_port)
start_nginx /usr/share/doc "$noscript_port" off "add_header Content-Security-Policy \"script-src 'none'\";"
noscript_site=http://127.0.0.1:$noscript_port

# A copy of a kept page that refuses every script, as the header above makes the served page do.
without_scripts() {  # kept-file copy
    python3 - "$1" "$2" <<'PY'
import re, sys
page = open(sys.argv[1], "rb").read()
meta = b'<meta http-equiv="Content-Security-Policy" content="script-src \'none\'">'
head = re.search(rb"<head[^>]*>", page, re.I)
at = head.end() if head else 0
open(sys.argv[2], "wb").write(page[:at] + meta + page[at:])
PY
}

app=$work/app
mkdir -p "$app"
cp "$build/pagrove" "$app/"
for library in "$build"/libpagrove_*.so; do [ -e "$library" ] && cp "$library" "$app/"; done

# Online shots, then both kept copies of every page while the server is still up.
declare -A pagrove_file wget_file
n=0
for page in "${pages[@]}"; do
    n=$((n + 1))
    name=$(printf '%02d' "$n")
    [ -e "/usr/share/doc/$page" ] || { echo "skipped (not installed): $page" >&2; continue; }
    steady_shoot "$site/$page" "$shots/$name-online.png"
    steady_shoot "$noscript_site/$page" "$shots/$name-online-noscript.png"

    save=$work/pagrove/$name
    mkdir -p "$save"
    printf '[OnOff]\r\n01=1\r\n[01]\r\nURL=%s\r\nSavePath=%s\r\nFileName=%s\r\nGetImage=1\r\n[OPTION]\r\noffline=1\r\n' \
        "$site/$page" "$save" "$(basename "$page")" >"$app/Pagrove.ini"
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app/pagrove" -auto >"$work/pagrove-$name.log" 2>&1 || true
    pagrove_file[$name]=$save/$(basename "$page")
    failed=$(grep -c '^\[失敗\]' "$work/pagrove-$name.log" || true)
    [ "$failed" = 0 ] || { echo "pagrove: $failed failures keeping $page:" >&2; grep '^\[失敗\]' "$work/pagrove-$name.log" | head -5 >&2; }

    (cd "$work" && mkdir -p "wget/$name" && cd "wget/$name" && wget -q -p -k "$site/$page" || true)
    wget_file[$name]=$work/wget/$name/127.0.0.1:$port/$page
done

# The server goes; a logging one takes its port, so that what a kept page asks for is counted.
stop_servers
mkdir -p "$work/empty"
start_nginx "$work/empty" "$port" "$work/asked.log"

printf '%-50s %12s %9s %12s %9s %14s\n' page "pagrove %" requests "wget -p -k %" requests "no scripts %"
same_pagrove=0 same_wget=0 same_noscript=0 total=0
n=0
for page in "${pages[@]}"; do
    n=$((n + 1))
    name=$(printf '%02d' "$n")
    [ -e "$shots/$name-online.png" ] || continue
    total=$((total + 1))
    results=()
    for tool in pagrove wget; do
        if [ "$tool" = pagrove ]; then file=${pagrove_file[$name]}; else file=${wget_file[$name]}; fi
        # What one opening of the kept page asks for; then the shot that is compared.
        before=$(wc -l <"$work/asked.log" 2>/dev/null || echo 0)
        shoot "file://$file" "$work/counted.png"
        after=$(wc -l <"$work/asked.log" 2>/dev/null || echo 0)
        steady_shoot "file://$file" "$shots/$name-$tool.png"
        share=$(differing "$shots/$name-online.png" "$shots/$name-$tool.png")
        results+=("$share" "$((after - before))")
        if [ "$share" != n/a ] && python3 -c "import sys; sys.exit(0 if float('$share') <= 0.1 else 1)"; then
            if [ "$tool" = pagrove ]; then same_pagrove=$((same_pagrove + 1)); else same_wget=$((same_wget + 1)); fi
        fi
    done
    # Both with scripts off: what Pagrove keeps of the page apart from what scripts draw.
    without_scripts "${pagrove_file[$name]}" "${pagrove_file[$name]%/*}/noscript-copy.html"
    steady_shoot "file://${pagrove_file[$name]%/*}/noscript-copy.html" "$shots/$name-pagrove-noscript.png"
    share=$(differing "$shots/$name-online-noscript.png" "$shots/$name-pagrove-noscript.png")
    results+=("$share")
    if [ "$share" != n/a ] && python3 -c "import sys; sys.exit(0 if float('$share') <= 0.1 else 1)"; then
        same_noscript=$((same_noscript + 1))
    fi
    printf '%-50s %12s %9s %12s %9s %14s\n' "$page" "${results[@]}"
done
echo "pages looking as online (<= 0.1 % of pixels differ): pagrove $same_pagrove of $total, wget -p -k $same_wget of $total"
echo "with scripts off online and kept: pagrove $same_noscript of $total"
echo "screenshots: $shots/NN-online.png, NN-pagrove.png, NN-wget.png"
