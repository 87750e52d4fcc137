#!/usr/bin/env bash
# Takes a screenshot of the main window under Xvfb: scripts/screenshot.sh OUT.png [ARGS...]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$here/docs/main-window.png}")
shift || true
export out
xvfb-run -a -s "-screen 0 640x640x24" bash -c '
  "'"$here"'/build/pagrove" "$@" & pid=$!
  sleep 2
  xwd -root -silent > /tmp/pagrove-shot.xwd
  kill $pid
' _ "$@"
convert /tmp/pagrove-shot.xwd -crop 600x600+20+20 +repage "$out"
rm -f /tmp/pagrove-shot.xwd
echo "screenshot: $out"
