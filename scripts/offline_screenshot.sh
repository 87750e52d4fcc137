#!/bin/bash
# Makes docs/offline-page.png: a page kept by "pagrove -auto" with offline=1 from two local nginx
# servers (images in three folders on one, one image on the other; a stylesheet with a
# background image and a web font, which @imports one from the other host with an image of
# its own), opened from the save folder with both servers stopped, in headless Chromium.
# Needs a built build/pagrove, nginx, python3, fonts-font-awesome and chromium (apt-get install
# chromium fonts-font-awesome; not part of scripts/setup.sh, chromium is too heavy for CI).
# Usage: scripts/offline_screenshot.sh [build folder] [output png]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
out=${2:-docs/offline-page.png}
command -v chromium >/dev/null || { echo "chromium is needed: apt-get install chromium" >&2; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

site=$work/site other=$work/other app=$work/app save=$work/save
mkdir -p "$site/news/images" "$site/news/photos" "$site/news/css" "$site/shared/icons" "$site/shared/fonts" \
    "$other/cdn" "$app" "$save"
# A web font of icons under a family name of its own: its glyphs show only when the font is kept.
cp /usr/share/fonts/truetype/font-awesome/fontawesome-webfont.ttf "$site/shared/fonts/icons.ttf"

# Striped PNGs in colours of their own, so a wrong file shows at once.
python3 - "$site" "$other" <<'EOF'
import struct, sys, zlib
site, other = sys.argv[1], sys.argv[2]
def png(path, w, h, a, b):
    rows = b"".join(b"\0" + b"".join(bytes(a if (x // 8 + y // 8) % 2 else b) for x in range(w)) for y in range(h))
    chunk = lambda t, d: struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
png(f"{site}/news/images/logo.png", 160, 64, (30, 80, 200), (120, 170, 250))
png(f"{site}/shared/icons/a.png", 64, 64, (20, 140, 60), (150, 220, 160))
png(f"{site}/news/photos/a.png", 96, 64, (200, 40, 40), (250, 170, 160))
png(f"{other}/cdn/banner.png", 200, 64, (230, 140, 0), (250, 210, 120))
png(f"{site}/news/images/stripes.png", 16, 16, (235, 240, 255), (215, 225, 250))
png(f"{other}/cdn/frame.png", 18, 18, (120, 60, 160), (200, 160, 230))
EOF

free_port() { python3 -c 'import socket;s=socket.socket();s.bind(("127.0.0.1",0));print(s.getsockname()[1])'; }
start_nginx() {  # root host port
    local dir=$work/nginx-$3
    mkdir -p "$dir"
    cat >"$dir/nginx.conf" <<EOF
$([ "$(id -u)" = 0 ] && echo "user root;")
daemon off; master_process off; worker_processes 1;
pid $dir/nginx.pid; error_log $dir/error.log;
events { worker_connections 64; }
http {
  access_log off; client_body_temp_path $dir/body; proxy_temp_path $dir/proxy;
  fastcgi_temp_path $dir/fastcgi; uwsgi_temp_path $dir/uwsgi; scgi_temp_path $dir/scgi;
  types { text/html html; text/css css; image/png png; font/ttf ttf; }
  server { listen $2:$3; root $1; }
}
EOF
    nginx -p "$dir" -c "$dir/nginx.conf" &
    pids+=($!)
    for _ in $(seq 50); do (echo >"/dev/tcp/$2/$3") 2>/dev/null && return 0; sleep 0.1; done
    echo "nginx did not start on $2:$3" >&2
    exit 1
}
port=$(free_port)
other_port=$(free_port)
start_nginx "$site" 127.0.0.1 "$port"
start_nginx "$other" 127.0.0.2 "$other_port"

cat >"$site/news/index.html" <<EOF
<!DOCTYPE html>
<html lang="ja"><head><meta charset="utf-8"><title>オフライン表示の見本</title>
<base href="http://127.0.0.1:$port/news/">
<link rel="stylesheet" href="css/site.css">
<style>body{font-family:"Noto Sans CJK JP",sans-serif;margin:16px} img{margin:4px;vertical-align:middle}
p{margin:10px 0}</style>
</head><body><h2>今日のお知らせ（保存したページをオフラインで表示）</h2>
<p class="note"><span class="icons">&#xf015; &#xf0c2; &#xf030;</span>　背景、枠（127.0.0.2）、アイコンのフォントはスタイルシートから</p>
<p>ロゴ（news/images）：<img src="images/logo.png" alt="ロゴ"></p>
<p>アイコン（shared/icons）：<img src="/shared/icons/a.png" alt="アイコン">
　写真（news/photos、同じ名前 a.png）：<img src="photos/a.png" srcset="photos/a-2x.png 2x" alt="写真"></p>
<p>別のホスト（127.0.0.2）の画像：<img src="http://127.0.0.2:$other_port/cdn/banner.png" alt="別ホスト"></p>
</body></html>
EOF

cat >"$site/news/css/site.css" <<EOF
@import "http://127.0.0.2:$other_port/cdn/theme.css";
@font-face { font-family: "Kept Icons"; src: url("../../shared/fonts/icons.ttf") format("truetype"); }
body { background: url(../images/stripes.png); }
.icons { font-family: "Kept Icons"; font-size: 28px; color: #1a4fa0; vertical-align: middle; }
EOF
cat >"$other/cdn/theme.css" <<'EOF'
.note { border: 6px solid transparent; border-image: url('frame.png') 6 round; padding: 6px 10px; background: #fff; }
EOF

cp "$build/pagrove" "$app/pagrove"
printf '[OnOff]\r\n01=1\r\n[01]\r\nURL=http://127.0.0.1:%s/news/index.html\r\nSavePath=%s\r\nFileName=page.html\r\nGetImage=1\r\n[OPTION]\r\nLogOutput=1\r\noffline=1\r\n' \
    "$port" "$save" >"$app/Pagrove.ini"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$app/pagrove" -auto || true
cat "$app/Pagrove.log"

# The servers go before the browser opens the page: what shows comes from the folder.
for pid in "${pids[@]}"; do kill "$pid"; wait "$pid" 2>/dev/null || true; done
pids=()
ls -l "$save"

profile=$(mktemp -d -p "$work")
chromium --headless --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
    --disable-component-update --disable-sync --user-data-dir="$profile" --screenshot="$PWD/$out" \
    --window-size=900,480 "file://$save/page.html" 2>"$work/chromium.log" || { cat "$work/chromium.log" >&2; exit 1; }
echo "wrote $out"
