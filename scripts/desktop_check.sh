#!/usr/bin/env bash
# Drives the built Pagrove on a virtual desktop (Xvfb, openbox, trayer as tray host):
# 1. tray mode through close -> show -> 終了 -> 終了, the settings written only at the end,
#    the main window 600 x 600 with its frame, dialogs centred on it, screenshots of the
#    main window, the options and the information dialogs into docs/;
# 2. tray mode switched on in the options dialog: the very next close hides into the tray;
# 3. at scale 1.5 and 2 (QT_SCALE_FACTOR) the outer size is 900 and 1200 device pixels, a
#    window taller than the screen keeps its title bar on it, screenshots of the three windows;
#    then, as root, ten starts under load (busy loops at nice -10 on the processor of the X
#    server, the window manager and the program) must each end up centred;
# 2b. a run against a local site: its summary, the download button reading 中止 during it,
#    the close question (キャンセル goes on), 中止, the stopped run's log file; screenshots
#    docs/run-summary.png, run-stop-button.png, close-question.png (and wayland-* under 4.);
# 4. under Wayland (weston, nested in an X server of its own): the title bars Qt draws there
#    have a maximise button; pressing it on the main window and on both dialogs must reach the
#    program and not end it, and the window comes back as it was; the dialogs close by their
#    close buttons, the main window's close button ends the program normally; screenshots.
# Runs a copy of the executable (PAGROVE_BIN, default build/pagrove) in a temporary folder,
# so build/Pagrove.ini is not touched. Every step waits for the state it needs (polling),
# and places are worked out from the window geometry the X server reports.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# Screenshots go to SHOTS_DIR (default docs/).
shots=${SHOTS_DIR:-$here/docs}
mkdir -p "$shots"
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "desktop_check: FAIL: $*" >&2; exit 1; }
step() { echo "desktop_check: $*"; }

# Client area of a window in screen coordinates: X, Y, WIDTH, HEIGHT.
geometry() {
    local info
    info=$(xwininfo -id "$1")
    X=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
    Y=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
    WIDTH=$(awk '/Width:/ {print $2}' <<<"$info")
    HEIGHT=$(awk '/Height:/ {print $2}' <<<"$info")
}
# The frame the window manager put around a window: LEFT, RIGHT, TOP, BOTTOM (false until known).
frame() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= //p')
    [[ -n "$extents" ]] || return 1
    IFS=', ' read -r LEFT RIGHT TOP BOTTOM <<<"$extents"
}
# Outer rectangle (frame included) of a window: OX, OY, OW, OH.
outer() {
    geometry "$1" && frame "$1" || return 1
    OX=$((X - LEFT)) OY=$((Y - TOP)) OW=$((WIDTH + LEFT + RIGHT)) OH=$((HEIGHT + TOP + BOTTOM))
}
# Windows of the program, told apart by width: tray icon, dialogs, main window.
find_window() {  # $1: min width, $2: max width
    local w
    for w in $(xdotool search --class pagrove 2>/dev/null || true); do
        geometry "$w"
        if (( WIDTH >= $1 && WIDTH <= $2 )); then echo "$w"; return; fi
    done
}
mapped() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
# Mapped pop-up windows (menus) of the program; the tray icon, embedded by the tray, is
# narrower.
popups() {
    local w
    for w in $(xdotool search --class pagrove 2>/dev/null || true); do
        xwininfo -id "$w" 2>/dev/null | grep -q 'Override Redirect State: yes' && mapped "$w" || continue
        geometry "$w"
        (( WIDTH > 64 )) && echo "$w"
    done
}
wait_for() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; return 1; }
wait_long() { for _ in $(seq 600); do "$@" && return 0; sleep 0.05; done; return 1; }  # 30 s and more, under load
wait_window() {  # $1, $2: width range; prints the mapped window
    local id="" low=$1 high=$2
    wait_for eval 'id=$(find_window "$low" "$high"); [[ -n "$id" ]] && mapped "$id"' || fail "no window $1-$2 wide"
    echo "$id"
}
# A dialog framed by the window manager and centred on the main window, frames included.
centred_on_main() {  # $1: dialog
    outer "$main" || return 1
    local mx=$((OX + OW / 2)) my=$((OY + OH / 2))
    outer "$1" || return 1
    local dx=$((OX + OW / 2 - mx)) dy=$((OY + OH / 2 - my))
    (( dx >= -1 && dx <= 1 && dy >= -1 && dy <= 1 ))
}
placement() { outer "$main"; echo -n "main $OX,$OY ${OW}x$OH, dialog "; outer "$1"; echo "$OX,$OY ${OW}x$OH"; }
# The window asks for a title bar with the close button only (Motif hints: no minimise or
# maximise function or button). Some window managers (openbox) draw those buttons anyway.
close_button_only() {
    local flags functions decorations
    IFS=', ' read -r flags functions decorations _ <<<"$(xprop -id "$1" _MOTIF_WM_HINTS | sed 's/.*= //')"
    (( (flags & 3) == 3 && (functions & 0x19) == 0 && (functions & 0x20) && (decorations & 0x61) == 0 ))
}
settings_hash() { md5sum < "$work/Pagrove.ini"; }
# A mapped window of the program by its title.
find_titled() {
    local w
    for w in $(xdotool search --class pagrove 2>/dev/null || true); do
        [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == "$1" ]] && mapped "$w" && { echo "$w"; return; }
    done
}
wait_titled() {
    local id="" title=$1
    wait_for eval 'id=$(find_titled "$title"); [[ -n "$id" ]]' || fail "no window titled $1"
    echo "$id"
}
# Lengths in the window scaled by QT_SCALE_FACTOR ($scale), in device pixels.
scale=1
scaled() { awk -v v="$1" -v s="$scale" 'BEGIN { printf "%d", v * s + 0.5 }'; }
click_at() { xdotool mousemove "$1" "$2" click "${3:-1}"; }

launcher=()  # what the program is started through (the loaded starts pin it to one processor)
start_app() {  # $1: settings file text; then environment assignments for the program
    printf "$1" > "$work/Pagrove.ini"
    env "${@:2}" XDG_CONFIG_HOME="$work/config" "${launcher[@]}" "$work/pagrove" > "$work/pagrove.log" 2>&1 &
    app=$!
    pids+=($app)
}
find_icon() {
    icon=$(wait_window 8 64)
    geometry "$icon"
    icon_x=$((X + WIDTH / 2)) icon_y=$((Y + HEIGHT / 2))
}
# Opens the tray menu with the right button (it opens when the button comes up), picks an
# item by keys and waits for the menu to close. Menus follow each other within the
# double-click time, so the program also gets right presses that come as double clicks.
tray_menu() {
    local menu=""
    xdotool mousemove "$icon_x" "$icon_y" mousedown 3 mouseup 3
    wait_for eval 'menu=$(popups); [[ -n "$menu" ]]' || fail "the right button opened no tray menu"
    [[ $(wc -w <<<"$menu") == 1 ]] || fail "more than one pop-up is open"
    xdotool key "$@"
    wait_for eval '! mapped "$menu"' || fail "the tray menu did not close"
}
show_item=(Down Down Return)
quit_item=(Down Down Down Return)
expect_end() {
    wait_for eval '! kill -0 "$app" 2>/dev/null' || fail "$1 did not end the program"
    wait "$app" || fail "the program ended with status $?"
}
# The main window's outer size is the one from the settings, frame included.
expect_outer_size() {  # $1, $2: width, height
    local want_w=$1 want_h=$2
    wait_for eval 'outer "$main" && (( OW == want_w && OH == want_h ))' ||
        fail "main window outer size ${OW:-?}x${OH:-?}, expected ${want_w}x${want_h}"
}
# Places in the client areas, from their edges: the opt and info buttons sit at the main
# window's right edge, the options dialog's save button in its bottom right corner, the
# information dialog's OK button centred at its bottom.
opt_button() { geometry "$main"; BX=$((X + WIDTH - $(scaled 18))) BY=$((Y + $(scaled 13))); }
info_button() { geometry "$main"; BX=$((X + WIDTH - $(scaled 18))) BY=$((Y + $(scaled 33))); }

# A local site for runs: three quick pages (one with an image that is missing), and slow.html,
# whose body trickles until the client goes; each GET of it adds a line to slow-gets.
serve_site() {
    python3 - "$work" > "$work/site.log" 2>&1 <<'PY' &
import http.server, os, sys, threading, time
work = sys.argv[1]
pages = {"/page1.html": b"<html><body>one</body></html>", "/page2.html": b"<html><body>two</body></html>",
         "/gallery.html": b'<html><body><img src="/img/a.png"><img src="/img/gone.png"></body></html>',
         "/img/a.png": b"\x89PNG\r\n\x1a\n" + b"\0" * 64}
class Site(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args): pass
    def head(self, length):
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(length))
        self.send_header("Connection", "close")
        self.end_headers()
    def do_HEAD(self):
        if self.path == "/slow.html": return self.head(10000000)
        if self.path not in pages: return self.send_error(404)
        self.head(len(pages[self.path]))
    def do_GET(self):
        if self.path == "/slow.html":
            self.head(10000000)
            with open(os.path.join(work, "slow-gets"), "a") as f: f.write("get\n")
            try:
                while True:
                    self.wfile.write(b"x" * 2000); self.wfile.flush(); time.sleep(0.2)
            except OSError:
                return
        if self.path not in pages: return self.send_error(404)
        self.head(len(pages[self.path]))
        self.wfile.write(pages[self.path])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Site)
with open(os.path.join(work, "site-port.tmp"), "w") as f: f.write(str(server.server_address[1]))
os.rename(os.path.join(work, "site-port.tmp"), os.path.join(work, "site-port"))
server.serve_forever()
PY
    pids+=($!)
    wait_for test -s "$work/site-port" || fail "the local site did not start"
    site="http://127.0.0.1:$(cat "$work/site-port")"
    mkdir -p "$work/save"
}
# Slots 1 to 3 on (two pages, a page with an image that is missing), slot 4 (slow.html) on
# as $1 says.
run_settings() {
    printf '%s' "[OnOff]\n01=1\n02=1\n03=1\n04=${1:-0}\n[01]\nURL=$site/page1.html\nSavePath=$work/save\nFileName=one.html\n"
    printf '%s' "[02]\nURL=$site/page2.html\nSavePath=$work/save\nFileName=two.html\n"
    printf '%s' "[03]\nURL=$site/gallery.html\nSavePath=$work/save\nFileName=gallery.html\nGetImage=1\n"
    printf '%s' "[04]\nURL=$site/slow.html\nSavePath=$work/save\nFileName=slow.html\n[OPTION]\nAppStyle=0\nLogOutput=1\n"
}
slow_gets() { if [[ -f "$work/slow-gets" ]]; then wc -l < "$work/slow-gets"; else echo 0; fi; }
# One run to its end, then a run stopped: the summary, the button during the run, the close
# question (キャンセル keeps the run going), 中止, the log file. press X Y clicks at a place in
# the main window's client area, snap NAME [question] takes a screenshot, start_run_window
# SLOT4 starts the program on run_settings and finds its window; $1 names the screenshots.
run_and_stop() {  # $1: prefix of the screenshots
    rm -f "$work/Pagrove.log"
    press 480 23   # ダウンロード
    wait_for grep -q '^完了：保存 3 件、失敗 0 件' "$work/Pagrove.log" 2>/dev/null || fail "$1: the run did not end with its summary"
    grep -q '^\[3\] ページ保存・画像 1 件（失敗 1 件）' "$work/Pagrove.log" || fail "$1: the summary lacks slot 3's images"
    sleep 0.5
    snap "$1run-summary"
    close_main
    expect_end "$1: closing after the run"
    local gets
    gets=$(slow_gets)
    start_run_window 1
    press 480 23
    wait_for eval '(( $(slow_gets) > gets ))' || fail "$1: slot 4's page was not asked for"
    sleep 0.5
    snap "$1run-stop-button"
    close_main
    wait_question || fail "$1: closing during the run asked nothing"
    snap "$1close-question" question
    key Return     # キャンセル, the default
    wait_for eval '! question_shown' || fail "$1: キャンセル did not close the question"
    kill -0 "$app" 2>/dev/null || fail "$1: キャンセル ended the program"
    press 480 23   # 中止
    wait_for grep -q '^\[4\] 中止しました' "$work/Pagrove.log" 2>/dev/null || fail "$1: 中止 did not stop the run with its log file"
    [[ ! -e "$work/save/slow.html" ]] || fail "$1: the stopped page was kept"
    ! ls -A "$work/save" | grep -q '\.part$' || fail "$1: a part file was left"
    close_main
    expect_end "$1: closing after the stopped run"
    step "${1:-X11: }run: summary, 中止 during the run, the close question, a stopped run's log file"
}

cp "${PAGROVE_BIN:-$here/build/pagrove}" "$work/pagrove"
Xvfb -displayfd 1 -screen 0 1920x1080x24 -nolisten tcp > "$work/display" 2>"$work/xvfb.log" &
xserver=$!
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"
openbox > "$work/openbox.log" 2>&1 &
window_manager=$!
pids+=($!)
# _OB_THEME is the last root property openbox sets while starting. A window mapped before
# that (right after _NET_SUPPORTING_WM_CHECK) was at times never managed: trayer's panel
# stayed unmapped.
wait_for eval 'xprop -root _OB_THEME 2>/dev/null | grep -q "= "' || fail "openbox did not start"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 > "$work/trayer.log" 2>&1 &
pids+=($!)
wait_for eval '[[ -n "$(xdotool search --onlyvisible --class trayer 2>/dev/null)" ]]' || fail "trayer did not start"

# 1. Tray mode on at start.
start_app '[OPTION]\nAppStyle=1\n'
find_icon
main=$(find_window 500 2000)
[[ -z "$main" ]] || ! mapped "$main" || fail "main window shown at start in tray mode"
step "started in the tray"
# Whatever a left click opened would be up by the time the right button's menu is: the
# menu checks that it is the only pop-up, and no dialog is shown.
click_at "$icon_x" "$icon_y" 1

before=$(settings_hash)
tray_menu "${show_item[@]}"
[[ -z "$(find_window 100 400)" ]] || fail "a left click opened something"
main=$(wait_window 500 2000)
close_button_only "$main" || fail "the main window in tray mode still asks for a minimise button"
expect_outer_size 600 600
step "shown from the tray, dialog frame, 600x600 with the frame"

opt_button
click_at "$BX" "$BY"
options=$(wait_titled "設定")
wait_for centred_on_main "$options" || fail "the options dialog is not centred on the main window ($(placement "$options"))"
import -frame -window "$options" "$shots/options.png"
close_button_only "$options" || fail "the options dialog asks for more than a close button"
wmctrl -i -c "$options"
wait_for eval '! mapped "$options"' || fail "options dialog did not close by its title bar"
[[ "$(settings_hash)" == "$before" ]] || fail "closing the options dialog by its title bar wrote the settings"
step "options dialog: docs/options.png, title-bar close applied nothing"

info_button
click_at "$BX" "$BY"
info=$(wait_titled "Infomation")
wait_for centred_on_main "$info" || fail "the information dialog is not centred on the main window ($(placement "$info"))"
import -frame -window "$info" "$shots/info.png"
close_button_only "$info" || fail "the information dialog asks for more than a close button"
geometry "$info"
click_at $((X + WIDTH / 2)) $((Y + HEIGHT - 23))
wait_for eval '! mapped "$info"' || fail "OK did not close the information dialog"
step "information dialog: docs/info.png, closed by OK"

wmctrl -i -c "$main"
wait_for eval '! mapped "$main"' || fail "close did not hide the window"
kill -0 "$app" 2>/dev/null || fail "close ended the program in tray mode"
[[ "$(settings_hash)" == "$before" ]] || fail "hiding into the tray wrote the settings"
step "close: hidden into the tray"

tray_menu "${show_item[@]}"
wait_for mapped "$main" || fail "メイン画面の表示 did not show the window again"
step "メイン画面の表示: shown again"

tray_menu "${quit_item[@]}"
wait_for eval '! mapped "$main"' || fail "終了 with the window shown did not hide it"
kill -0 "$app" 2>/dev/null || fail "the first 終了 ended the program"
[[ "$(settings_hash)" == "$before" ]] || fail "the first 終了 wrote the settings"
step "終了: hidden into the tray"

tray_menu "${quit_item[@]}"
expect_end "the second 終了"
grep -q '^\[MAIN\]' "$work/Pagrove.ini" || fail "the settings were not saved at the end"
grep -q '^AppStyle=1' "$work/Pagrove.ini" || fail "the saved settings lost AppStyle"
step "終了: ended, settings saved"

# 2. Tray mode off at start, switched on in the options dialog.
start_app '[OPTION]\nAppStyle=0\n'
main=$(wait_window 500 2000)
! close_button_only "$main" || fail "the main window starts with the dialog frame"
expect_outer_size 600 600
import -frame -window "$main" "$shots/main-window.png"
wm_class=$(sed -n 's/^StartupWMClass=//p' "$here/packaging/example.pagrove.Pagrove.desktop")
xprop -id "$main" WM_CLASS | grep -q "\"$wm_class\"" || fail "WM_CLASS $(xprop -id "$main" WM_CLASS) lacks the menu entry's $wm_class"
step "main window: docs/main-window.png, 600x600 with the frame"
opt_button
click_at "$BX" "$BY"
options=$(wait_titled "設定")
wait_for centred_on_main "$options" || fail "the options dialog is not centred on the main window ($(placement "$options"))"
geometry "$options"
click_at $((X + 64)) $((Y + 56))                     # システムトレイで起動する, a left-anchored box
click_at $((X + WIDTH - 57)) $((Y + HEIGHT - 26))    # 設定
other_window() {  # a mapped window of the program besides the main window and the dialog
    local w
    for w in $(xdotool search --class pagrove 2>/dev/null || true); do
        [[ "$w" != "$main" && "$w" != "$options" ]] && mapped "$w" && geometry "$w" && (( WIDTH > 100 )) && return 0
    done
    return 1
}
wait_for other_window || fail "no warning box after 設定 with the tray box ticked"
xdotool key Return
wait_for eval '! mapped "$options"' || fail "設定 did not close the options dialog"
grep -q '^AppStyle=1' "$work/Pagrove.ini" || fail "設定 did not write AppStyle"
step "tray mode switched on in the options dialog"
before=$(settings_hash)
wmctrl -i -c "$main"
wait_for eval '! mapped "$main"' || fail "close did not hide the window"
kill -0 "$app" 2>/dev/null || fail "the next close ended the program"
[[ "$(settings_hash)" == "$before" ]] || fail "hiding into the tray wrote the settings"
find_icon
step "next close: hidden into the tray"
tray_menu "${quit_item[@]}"
expect_end "終了 from the tray"
step "終了: ended"

# 2b. A run: its summary, the download button as 中止 during it, the close question.
serve_site
start_run_window() {
    start_app "$(run_settings "$1")"
    main=$(wait_window 500 2000)
    expect_outer_size 600 600
}
start_run_window 0
press() { geometry "$main"; click_at $((X + $1)) $((Y + $2)); }
snap() {
    if [[ ${2:-} == question ]]; then import -frame -window "$question" "$shots/$1.png"; else import -frame -window "$main" "$shots/$1.png"; fi
}
close_main() { wmctrl -i -c "$main"; }
question=""
wait_question() { wait_for eval 'question=$(find_titled "確認"); [[ -n "$question" ]] && mapped "$question"'; }
question_shown() { mapped "$question"; }
key() { xdotool key "$@"; }
run_and_stop ""

# 3. Scaled: outer size in device pixels, title bar on the screen, the three windows.
for scale in 1.5 2; do
    start_app '[OPTION]\nAppStyle=0\n' QT_SCALE_FACTOR=$scale
    main=$(wait_titled "Pagrove")
    side=$(scaled 600)
    expect_outer_size "$side" "$side"
    wait_for eval 'outer "$main" && (( OX >= 0 && OY >= 0 ))' || fail "scale $scale: the title bar is off the screen (outer $OX,$OY)"
    import -frame -window "$main" "$shots/main-window-${scale}x.png"
    opt_button
    click_at "$BX" "$BY"
    options=$(wait_titled "設定")
    import -frame -window "$options" "$shots/options-${scale}x.png"
    wmctrl -i -c "$options"
    wait_for eval '! mapped "$options"' || fail "scale $scale: the options dialog did not close"
    info_button
    click_at "$BX" "$BY"
    info=$(wait_titled "Infomation")
    import -frame -window "$info" "$shots/info-${scale}x.png"
    wmctrl -i -c "$info"
    wait_for eval '! mapped "$info"' || fail "scale $scale: the information dialog did not close"
    wmctrl -i -c "$main"
    expect_end "closing the main window at scale $scale"
    step "scale $scale: outer ${side}x$side, title bar on the screen, docs/*-${scale}x.png"
done
scale=1

# 3b. Under load: the X server, the window manager and the program share one processor with
# two busy loops at nice -10 (which needs root), so that the window manager answers late and
# at odd moments. Each of ten starts must end up where an unloaded start puts the window:
# centred, its title bar on the screen.
if (( EUID == 0 )); then
    start_app '[OPTION]\nAppStyle=0\n'
    main=$(wait_titled "Pagrove")
    expect_outer_size 600 600
    wait_for outer "$main" || fail "unloaded start: no frame"
    centre_x=$OX centre_y=$OY
    wmctrl -i -c "$main"
    expect_end "closing the unloaded window"
    cpu=$(($(nproc) - 1))
    taskset -pc "$cpu" "$xserver" > /dev/null
    taskset -pc "$cpu" "$window_manager" > /dev/null
    loads=()
    for _ in 1 2; do
        nice -n -10 taskset -c "$cpu" sh -c 'while :; do :; done' &
        loads+=($!)
        pids+=($!)
    done
    launcher=(taskset -c "$cpu")
    for run in $(seq 10); do
        start_app '[OPTION]\nAppStyle=0\n'
        main=""
        wait_long eval 'main=$(find_titled "Pagrove"); [[ -n "$main" ]]' || fail "loaded start $run: no window"
        wait_long eval 'outer "$main" && (( OX == centre_x && OY == centre_y ))' ||
            fail "loaded start $run: the window stands at ${OX:-?},${OY:-?}, not centred at $centre_x,$centre_y"
        wmctrl -i -c "$main"
        wait_long eval '! kill -0 "$app" 2>/dev/null' || fail "loaded start $run: closing did not end the program"
        wait "$app" || fail "loaded start $run: the program ended with status $?"
    done
    launcher=()
    kill "${loads[@]}"
    all=0-$(($(nproc) - 1))
    taskset -pc "$all" "$xserver" > /dev/null
    taskset -pc "$all" "$window_manager" > /dev/null
    step "under load: 10 starts, every one centred at $centre_x,$centre_y"
else
    step "under load: skipped (busy loops at nice -10 need root)"
fi

# 4. Wayland: weston, nested in an X server of its own, and Qt's own title bars. No window
# manager runs there and weston's window is the whole screen: nested in openbox's screen
# (which grabs the buttons on the windows it manages) weston dropped presses at random.
Xvfb -displayfd 1 -screen 0 1400x1000x24 -nolisten tcp > "$work/wayland-display" 2>"$work/xvfb-wayland.log" &
pids+=($!)
for _ in $(seq 100); do [[ -s "$work/wayland-display" ]] && break; sleep 0.1; done
wayland_x=":$(head -n1 "$work/wayland-display")"
wx() { DISPLAY=$wayland_x "$@"; }
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
cat > "$work/weston.ini" <<'INI'
[core]
xwayland=false
idle-time=0
[shell]
background-color=0xff204060
panel-position=none
locking=false
animation=none
startup-animation=none
close-animation=none
focus-animation=none
INI
DISPLAY=$wayland_x weston --backend=x11-backend.so --width=1400 --height=1000 --socket=pagrove-check --config="$work/weston.ini" \
    > "$work/weston.log" 2>&1 &
pids+=($!)
wait_for test -S "$XDG_RUNTIME_DIR/pagrove-check" || fail "weston did not start ($(tail -n3 "$work/weston.log"))"
compositor=""
wait_for eval 'compositor=$(wx xdotool search --class "Weston Compositor" 2>/dev/null | head -n1); [[ -n "$compositor" ]] && wx mapped "$compositor"' ||
    fail "weston's window did not show"
wx geometry "$compositor"
((X == 0 && Y == 0 && WIDTH == 1400 && HEIGHT == 1000)) || fail "weston's window is at $X,$Y ${WIDTH}x$HEIGHT, not the whole screen"
# Weston's screen is the X screen: a place on it is a place on the X screen. The pointer comes
# from a step away so that weston has seen it arrive on the surface before the press.
wclick() {
    wx xdotool mousemove $(($1 - 4)) $(($2 - 4))
    sleep 0.1
    wx xdotool mousemove "$1" "$2"
    sleep 0.1
    wx xdotool click 1
}
shot() { sleep 0.3; wx import -window root "$1"; }
same_picture() { compare -metric AE "$1" "$2" null: >/dev/null 2>&1; }
# The rectangle (left top right bottom, right and bottom exclusive) where two screenshots
# differ: the window that came between them.
changed_box() {
    python3 - "$1" "$2" <<'PY'
import subprocess, sys
def pixels(path):
    size = subprocess.run(["identify", "-format", "%w %h", path], capture_output=True, text=True, check=True).stdout.split()
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return int(size[0]), int(size[1]), data
w, h, a = pixels(sys.argv[1])
_, _, b = pixels(sys.argv[2])
changed = []  # per row, the columns that differ
for y in range(h):
    row = slice(y * w * 3, (y + 1) * w * 3)
    if a[row] == b[row]:
        changed.append(())
        continue
    base = y * w * 3
    changed.append(tuple(x for x in range(w) if a[base + 3 * x:base + 3 * x + 3] != b[base + 3 * x:base + 3 * x + 3]))
def densest(counts):
    # The longest run of lines well covered by the change (a pressed button is a short one).
    top = max(counts)
    best, start = (0, 0), None
    for i, c in enumerate(counts + [0]):
        if c >= top * 0.2 and start is None:
            start = i
        elif c < top * 0.2 and start is not None:
            best = max(best, (i - start, start))
            start = None
    return best[1], best[1] + best[0]
def widen(counts, span, gap=16):
    # Where the window lies over a like background only a few pixels differ: take in every
    # line with a change that is no further than gap from the span.
    lo, hi = span
    while True:
        near = [i for i in range(max(0, lo - gap), lo) if counts[i]]
        if not near:
            break
        lo = near[0]
    while True:
        near = [i for i in range(hi, min(len(counts), hi + gap)) if counts[i]]
        if not near:
            break
        hi = near[-1] + 1
    return lo, hi
rows = [len(c) for c in changed]
if max(rows) == 0:
    sys.exit(1)
ys = densest(rows)
cols = [0] * w
for y in range(*ys):
    for x in changed[y]:
        cols[x] += 1
xs = widen(cols, densest(cols))
rows = [sum(1 for x in changed[y] if xs[0] <= x < xs[1]) for y in range(h)]
ys = widen(rows, ys)
print(xs[0], ys[0], xs[1], ys[1])
PY
}
crop() { read -r left top right bottom <<<"$2"; convert "$1" -crop "$((right - left))x$((bottom - top))+$left+$top" +repage "$3"; }
# The program's Wayland requests (WAYLAND_DEBUG) by name: how often it asked for them so far.
requested() { grep -c -- "-> xdg_toplevel@[0-9]*\.$1(" "$work/pagrove.log" || true; }
# Waits until two screenshots in a row are the same, leaving the last in $1.
settled() {
    local previous=${1%.ppm}-previous.ppm
    shot "$previous"
    for _ in $(seq 20); do
        shot "$1"
        same_picture "$1" "$previous" && return 0
        mv "$1" "$previous"
    done
    return 1
}
# Presses the maximise button Qt draws on the title bar of the window in box L T R B: the
# press must reach the program (it asks the compositor to maximise), the program must live
# and the window come back to its place and size.
press_maximise() {  # $1: what, $2: screenshot with the window as it was, $3: its box
    local left top right bottom asked as_it_was=$2
    read -r left top right bottom <<<"$3"
    asked=$(requested set_maximized)
    wclick $((right - 40)) $((top + 15))
    wait_for eval '(( $(requested set_maximized) > asked ))' || fail "the maximise press on the $1 did not reach the program"
    wait_for eval '(( $(requested unset_maximized) > asked ))' || fail "the $1 did not ask to leave the maximised state"
    kill -0 "$app" 2>/dev/null || fail "maximise on the $1 under Wayland ended the program ($(grep -v '^\[' "$work/pagrove.log" | tail -n2))"
    # Away from the title bar, so that no button is drawn hovered.
    wx xdotool mousemove 5 5
    wait_for eval 'shot "$work/after.ppm"; same_picture "$as_it_was" "$work/after.ppm"' ||
        fail "the $1 did not come back to its place and size after maximise ($3 -> $(changed_box "$as_it_was" "$work/after.ppm"))"
    step "Wayland: maximise on the $1 pressed, the program lives, the window is back as it was"
}

wx xdotool mousemove 5 5
shot "$work/desktop.ppm"
start_app '[OPTION]\nAppStyle=0\n' QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=pagrove-check WAYLAND_DEBUG=1
wait_for eval 'shot "$work/main.ppm"; main_box=$(changed_box "$work/desktop.ppm" "$work/main.ppm") && read -r l t r b <<<"$main_box" && (( r - l > 500 ))' ||
    fail "no main window under Wayland ($(grep -v '^\[' "$work/pagrove.log" | tail -n3))"
settled "$work/main.ppm" || fail "the main window under Wayland did not settle"
main_box=$(changed_box "$work/desktop.ppm" "$work/main.ppm")
read -r l t r b <<<"$main_box"
(( r - l == 600 && b - t == 600 )) || fail "the main window under Wayland is $((r - l))x$((b - t)), not 600x600 with its title bar"
crop "$work/main.ppm" "$main_box" "$shots/wayland-main-window.png"
# Slot 1 shows the keyboard's focus at start; a press on the banner puts the frame away, as
# the presses on the buttons below do, so that the window looks the same after each dialog.
wclick $((l + 100)) $((t + 50))
wx xdotool mousemove 5 5
settled "$work/main.ppm" || fail "the main window under Wayland did not settle after a press on its banner"
press_maximise "main window" "$work/main.ppm" "$main_box"
main_toplevel=$(grep -o -m1 -- '-> xdg_surface@[0-9]*\.get_toplevel(new id xdg_toplevel@[0-9]*' "$work/pagrove.log" | grep -o 'xdg_toplevel@[0-9]*$')
for dialog in options info; do
    if [[ $dialog == options ]]; then button_y=13; else button_y=33; fi
    parented=$(grep -c -- "-> xdg_toplevel@[0-9]*\.set_parent($main_toplevel)" "$work/pagrove.log" || true)
    # The client area starts below Qt's 30-pixel title bar, 3 pixels in.
    wclick $((r - 3 - 18)) $((t + 30 + button_y))
    wx xdotool mousemove 5 5
    box=""
    wait_for eval 'shot "$work/dialog.ppm"; box=$(changed_box "$work/main.ppm" "$work/dialog.ppm") && read -r dl dt dr db <<<"$box" && ((dr - dl > 200 && db - dt > 100))' ||
        fail "the $dialog dialog did not open under Wayland"
    settled "$work/dialog.ppm" || fail "the $dialog dialog under Wayland did not settle"
    # Transient for the main window: compositors that place dialogs on their parent can.
    (($(grep -c -- "-> xdg_toplevel@[0-9]*\.set_parent($main_toplevel)" "$work/pagrove.log") > parented)) ||
        fail "the $dialog dialog is not transient for the main window under Wayland"
    box=$(changed_box "$work/main.ppm" "$work/dialog.ppm")
    crop "$work/dialog.ppm" "$box" "$shots/wayland-$dialog.png"
    press_maximise "$dialog dialog" "$work/dialog.ppm" "$box"
    read -r dl dt dr db <<<"$box"
    wclick $((dr - 17)) $((dt + 15))   # its close button
    wx xdotool mousemove 5 5
    wait_for eval 'shot "$work/closed.ppm"; same_picture "$work/main.ppm" "$work/closed.ppm"' ||
        fail "the $dialog dialog did not close by its title bar under Wayland"
    kill -0 "$app" 2>/dev/null || fail "closing the $dialog dialog under Wayland ended the program"
    step "Wayland: the $dialog dialog closed by its title bar's close button"
done
wclick $((r - 17)) $((t + 15))   # the main window's close button
expect_end "the main window's close button under Wayland"
! grep -q 'systemTrayWindowChanged' "$work/pagrove.log" || fail "the tray's X11-only warning is still printed under Wayland"
! grep -qi 'fatal error\|protocol error' "$work/pagrove.log" || fail "the Wayland connection failed ($(grep -i 'error' "$work/pagrove.log" | head -n2))"
step "Wayland: docs/wayland-*.png, ended by the main window's close button"

# The run under Wayland: the client area starts below Qt's 30-pixel title bar, 3 pixels in.
start_run_window() {
    start_app "$(run_settings "$1")" QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=pagrove-check
    wait_for eval 'shot "$work/main.ppm"; main_box=$(changed_box "$work/desktop.ppm" "$work/main.ppm") && read -r l t r b <<<"$main_box" && (( r - l > 500 ))' ||
        fail "no main window for the run under Wayland"
    settled "$work/main.ppm" || fail "the main window for the run under Wayland did not settle"
    main_box=$(changed_box "$work/desktop.ppm" "$work/main.ppm")
    read -r l t r b <<<"$main_box"
}
wx xdotool mousemove 5 5
start_run_window 0
press() { wclick $((l + 3 + $1)) $((t + 30 + $2)); wx xdotool mousemove 5 5; }
snap() {
    shot "$work/snap.ppm"
    if [[ ${2:-} == question ]]; then
        crop "$work/snap.ppm" "$(changed_box "$work/before-question.ppm" "$work/snap.ppm")" "$shots/$1.png"
    else
        crop "$work/snap.ppm" "$main_box" "$shots/$1.png"
    fi
}
close_main() { shot "$work/before-question.ppm"; wclick $((r - 17)) $((t + 15)); wx xdotool mousemove 5 5; }
wait_question() { wait_for eval 'shot "$work/q.ppm"; box=$(changed_box "$work/before-question.ppm" "$work/q.ppm") && read -r ql qt qr qb <<<"$box" && ((qr - ql > 150 && qb - qt > 80))'; }
question_shown() { shot "$work/q.ppm"; ! same_picture "$work/before-question.ppm" "$work/q.ppm" && box=$(changed_box "$work/before-question.ppm" "$work/q.ppm") && read -r ql qt qr qb <<<"$box" && ((qr - ql > 150 && qb - qt > 80)); }
key() { wx xdotool key "$@"; }
run_and_stop "wayland-"
echo "desktop_check: PASS"
