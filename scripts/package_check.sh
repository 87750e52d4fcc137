#!/usr/bin/env bash
# Checks the Debian package that `make deb` left in build/: the launcher, the AppStream
# metainfo and lintian on the package, then the installed executable itself. The package
# is unpacked into a scratch root, and its pagrove runs -auto headless as an ordinary user
# (nobody, when this runs as root) with a fresh HOME against nginx: the page must be saved,
# Pagrove.ini left as it was, and Pagrove.log written into the HOME's config folder.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
# shellcheck source=../bench/nginx.sh
source "$here/bench/nginx.sh"

fail() { echo "package_check: FAIL: $*" >&2; exit 1; }
step() { echo "package_check: $*"; }

debs=("$here"/build/pagrove_*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || fail "expected one build/pagrove_*.deb, found: ${debs[*]}"
deb=${debs[0]}
version=$(dpkg-deb -f "$deb" Version)
arch=$(dpkg-deb -f "$deb" Architecture)
[[ $(basename "$deb") == "pagrove_${version}_${arch}.deb" ]] || fail "$(basename "$deb") is not named pagrove_${version}_${arch}.deb"
depends=$(dpkg-deb -f "$deb" Depends)
step "Depends: $depends"
[[ $depends == *fonts-noto-cjk* && $depends == *libqt6widgets6* ]] || fail "Depends lacks the CJK font or the Qt libraries"
[[ $depends != *-dev* ]] || fail "Depends names a -dev package"

work=$(mktemp -d)
NGINX_PID=""
cleanup() {
    [[ -n $NGINX_PID ]] && stop_nginx
    chmod -R u+w "$work" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"
root=$work/root
dpkg-deb -x "$deb" "$root"

step "desktop-file-validate"
desktop-file-validate "$root"/usr/share/applications/*.desktop
step "appstreamcli validate --no-net"
appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
step "manual pages (English, Japanese)"
for page in man1/pagrove.1.gz ja/man1/pagrove.1.gz; do
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man $page: $warnings"
done
LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$root/usr/share/man/ja/man1/pagrove.1.gz" 2>/dev/null | grep -q 'httpsのページも取得する' ||
    fail "the Japanese manual page does not name the options dialog's labels"
entry=("$root"/usr/share/applications/*.desktop)
for key in 'Name\[ja\]' 'Comment\[ja\]' 'StartupWMClass'; do
    grep -q "^$key=" "${entry[0]}" || fail "the menu entry has no ${key//\\/}"
done
grep -q 'xml:lang="ja"' "$root"/usr/share/metainfo/*.metainfo.xml || fail "the AppStream data has no Japanese texts"
recommends=$(dpkg-deb -f "$deb" Recommends)
[[ $recommends == *xdg-utils* ]] || fail "Recommends lacks xdg-utils (the browser start)"
icon=$(sed -n 's/^Icon=//p' "$root"/usr/share/applications/*.desktop)
for size in 16 22 24 32 48 64 128 256; do
    file "$root/usr/share/icons/hicolor/${size}x${size}/apps/$icon.png" | grep -q "PNG image data, $size x $size" ||
        fail "no ${size}x${size} PNG for the launcher's icon $icon"
done
step "lintian"
lintian_out=$(lintian --display-info --fail-on error,warning "$deb" 2>&1 | grep -v '^running with root privileges') ||
    { echo "$lintian_out"; fail "lintian reports errors or warnings"; }
echo "${lintian_out:-(no tags)}"

# The installed program, run as an ordinary user: the scratch /usr must not be writable.
run_as=()
if [[ $(id -u) -eq 0 ]]; then
    run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
    owner=nobody:nogroup
else
    chmod -R a-w "$root/usr"
    owner=$(id -un):$(id -gn)
fi
mkdir -p "$work/site" "$work/save" "$work/home"
printf '<html><body>installed Pagrove was here</body></html>\n' >"$work/site/page.html"
chown -R "$owner" "$work/save" "$work/home"
start_nginx "$work/site"

pagrove_auto() {  # HOME [VARIABLE=VALUE...]
    env -i HOME="$1" PATH=/usr/bin:/bin LANG=C.UTF-8 "${@:2}" "${run_as[@]}" "$root/usr/bin/pagrove" -auto
}

step "installed executable links no GUI library; the window layer is a module of its own"
private=$(find "$root/usr/lib" -type d -name pagrove)
[[ -n $private && -f $private/libpagrove_core.so && -f $private/libpagrove_window.so ]] ||
    fail "no private folder with libpagrove_core.so and libpagrove_window.so in the package"
gui=$(ldd "$root/usr/bin/pagrove" | grep -E 'libQt6(Gui|Widgets)|libfontconfig' || true)
[[ -z $gui ]] || fail "the executable links GUI libraries: $gui"
core=$(ldd "$root/usr/bin/pagrove" | sed -n 's/^\s*libpagrove_core\.so => \(.*\) (0x.*/\1/p')
[[ -n $core && $(realpath "$core") == $(realpath "$private/libpagrove_core.so") ]] ||
    fail "the executable does not find the core library in $private: ${core:-not found}"
# (Read whole: grep -q would end the pipe early, and pipefail would count ldd's SIGPIPE.)
module_libs=$(ldd "$private/libpagrove_window.so")
grep -q libQt6Widgets <<<"$module_libs" || fail "the window module does not link Qt Widgets"

step "installed pagrove -auto, fresh HOME without settings"
fresh=$work/home/fresh
mkdir -p "$fresh" && chown "$owner" "$fresh"
pagrove_auto "$fresh" >"$work/fresh.out" 2>&1 || { cat "$work/fresh.out"; fail "run without settings failed"; }
[[ -z $(ls -A "$fresh") ]] || fail "a run without settings left files in HOME: $(ls -A "$fresh")"

step "installed pagrove -auto, one slot, log file on"
home=$work/home/user
config=$home/.config/pagrove
mkdir -p "$config"
printf '[OnOff]\r\n01=1\r\n[01]\r\nURL=http://127.0.0.1:%s/page.html\r\nSavePath=%s\r\nFileName=page.html\r\n[OPTION]\r\nLogOutput=1\r\n' \
    "$NGINX_PORT" "$work/save" >"$config/Pagrove.ini"
cp "$config/Pagrove.ini" "$work/ini.before"
chown -R "$owner" "$home"
status=0
pagrove_auto "$home" >"$work/run.out" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/run.out"; fail "pagrove -auto ended with status $status"; }
cmp -s "$work/site/page.html" "$work/save/page.html" || fail "the page was not saved"
cmp -s "$work/ini.before" "$config/Pagrove.ini" || fail "Pagrove.ini was changed"
grep -q "page.html" "$config/Pagrove.log" || fail "no Pagrove.log with the run in $config"

step "installed pagrove -auto on the offscreen platform: the window layer loads from the package"
rm -f "$work/save/page.html"
status=0
pagrove_auto "$home" QT_QPA_PLATFORM=offscreen >"$work/window.out" 2>&1 || status=$?
[[ $status -eq 0 ]] || { cat "$work/window.out"; fail "pagrove -auto with a window ended with status $status"; }
cmp -s "$work/site/page.html" "$work/save/page.html" || fail "the page was not saved by the window's run"
cmp -s "$work/ini.before" "$config/Pagrove.ini" || fail "Pagrove.ini was changed by the window's run"
[[ $(ls -A "$root/usr/bin") == pagrove ]] || fail "files appeared beside the installed executable"
step "OK: $(basename "$deb")"
