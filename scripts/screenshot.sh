#!/usr/bin/env bash
# Takes a screenshot of the main window, frame included, on a virtual desktop with openbox:
# scripts/screenshot.sh OUT.png [ARGS...]   (scripts/desktop_check.sh also shoots the dialogs)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs/main-window.png}")
shift || true
work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
wait_for() { for _ in $(seq 200); do "$@" && return 0; sleep 0.05; done; return 1; }

Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp > "$work/display" 2>"$work/xvfb.log" &
pids+=($!)
wait_for test -s "$work/display" || { echo "screenshot: Xvfb did not start" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$work/display")"
openbox > "$work/openbox.log" 2>&1 &
pids+=($!)
wait_for eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"'
cp "${PAGROVE_BIN:-$here/build/pagrove}" "$work/pagrove"
(cd "$work" && exec ./pagrove "$@" > pagrove.log 2>&1) &
pids+=($!)
# The main window, once the window manager has framed it.
main_window() {
    local w
    for w in $(xdotool search --class pagrove 2>/dev/null || true); do
        xwininfo -id "$w" | grep -q IsViewable && xprop -id "$w" _NET_FRAME_EXTENTS | grep -q = &&
            (( $(xwininfo -id "$w" | awk '/Width:/ {print $2}') > 500 )) && { echo "$w"; return 0; }
    done
    return 1
}
wait_for eval "main_window >/dev/null" || { echo "screenshot: no main window" >&2; exit 1; }
import -frame -window "$(main_window)" "$out"
echo "screenshot: $out"
