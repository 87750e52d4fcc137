#!/usr/bin/env bash
# Installs the Debian packages Pagrove needs to build, run and test. Idempotent: returns
# at once when everything is there.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git clang-format clang-tidy
  qt6-base-dev libgl-dev libxcb1-dev
  libcurl4-openssl-dev libuchardet-dev libicu-dev
  xvfb xauth x11-apps x11-utils trayer fonts-noto-cjk
  openbox xdotool wmctrl imagemagick libglib2.0-bin weston qt6-wayland qt6-translations-l10n
  nginx-light openssl ca-certificates curl wget hyperfine time python3
  librsvg2-bin dpkg-dev file man-db lintian desktop-file-utils appstream util-linux
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "setup: installing ${missing[*]}"
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
# nginx is started by the tests on their own ports; the system service is not needed.
if command -v systemctl >/dev/null 2>&1; then $sudo systemctl disable --now nginx >/dev/null 2>&1 || true; fi
