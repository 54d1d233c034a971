#!/usr/bin/env bash
# The Windows installer under Wine: a silent install; the installed xml2html.exe converts the
# example byte for byte; the installed window is driven by keys (window_e2e.sh); the Start menu
# has its entry; and a silent uninstall leaves nothing behind. Nothing is written outside the
# Wine prefix and the test's own folder.
#   windows_installer.sh INSTALLER EXAMPLE.xml EXPECTED.html EMULATOR...
set -euo pipefail
installer=$1 example=$2 expected=$3
emulator=("${@:4}")
[ -n "${WINEPREFIX:-}" ] || { echo "FAIL: WINEPREFIX is not set" >&2; exit 1; }
fail() { echo "FAIL: $*" >&2; exit 1; }
# The window is tried in a virtual X server: without one, nothing is installed.
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

folder=$WINEPREFIX/drive_c/xmlsax-installer-test
entries() { find "$WINEPREFIX/drive_c" -iname 'xmlsax.lnk' | wc -l; }
rm -rf "$folder"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A home of the test's own, where Wine's menu builder, were it on, would write menus, desktop
# entries and icons for the Start menu entry: nothing may be written there.
home=$work/home
mkdir "$home"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config

wineserver -w
# NSIS takes the folder as the last argument, unquoted.
"${emulator[@]}" "$installer" /S '/D=C:\xmlsax-installer-test'
wineserver -w
for program in xmlsax.exe xml2html.exe; do
    [ -f "$folder/bin/$program" ] || fail "bin/$program was not installed"
done
[ "$(entries)" -ge 1 ] || fail "no Start menu entry"

"${emulator[@]}" "$folder/bin/xml2html.exe" -o "Z:$work/page.html" "Z:$example"
cmp -s "$work/page.html" "$expected" || fail "the installed xml2html.exe wrote other bytes"
bash "$(dirname "$0")/window_e2e.sh" "$example" "$expected" "${emulator[@]}" \
    "$folder/bin/xmlsax.exe"

# The uninstaller runs from a copy of its own, which ends after the program has.
"${emulator[@]}" "$folder/Uninstall.exe" /S
wineserver -w
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | tr '\n' ' ')"
[ "$(entries)" -eq 0 ] || fail "the Start menu entry was left behind"
outside=$(find "$home" -mindepth 1 | sed "s|^$home/||" | tr '\n' ' ')
[ -z "$outside" ] || fail "written outside the Wine prefix, into the home folder: $outside"
echo "installer: installed, converted, ran and uninstalled"
