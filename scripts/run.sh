#!/usr/bin/env bash
# Starts Pagrove from the build folder. Without a display it uses a virtual one.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$here/build/pagrove" "$@"
fi
echo "run: no display found; starting Pagrove on a virtual display (xvfb-run)" >&2
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$here/build/pagrove" "$@"
