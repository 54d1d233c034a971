#!/usr/bin/env bash
# The Windows installer under Wine: an install through its pages, whose finish page starts the
# program; a silent install, with what Windows shows of the program among the installed ones and
# "Open with" for .xml, the default program of .xml untouched; the installed xml2html.exe
# converts the example byte for byte; an XML file opened through the registered command is
# converted and saved; the installed window is driven by keys (window_e2e.sh); the Start menu
# has its entry; and a silent uninstall leaves nothing behind, in the folder or the registry.
# Nothing is written outside the Wine prefix and the test's own folder.
#   windows_installer.sh INSTALLER EXAMPLE.xml EXPECTED.html VERSION EMULATOR...
set -euo pipefail
installer=$1 example=$2 expected=$3 version=$4
emulator=("${@:5}")
[ -n "${WINEPREFIX:-}" ] || { echo "FAIL: WINEPREFIX is not set" >&2; exit 1; }
# The window is tried in a virtual X server: without one, nothing is installed.
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 77; }
done

folder=$WINEPREFIX/drive_c/xmlsax-installer-test
entries() { find "$WINEPREFIX/drive_c" -iname 'xmlsax.lnk' | wc -l; }
rm -rf "$folder"
work=$(mktemp -d)
xvfb=
app=
cleanup() {
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    [ -z "$xvfb" ] || kill "$xvfb" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
# shellcheck source=tests/app/x_session.sh
source "$(dirname "$0")/../app/x_session.sh"
# A home of the test's own, where Wine's menu builder, were it on, would write menus, desktop
# entries and icons for the Start menu entry: nothing may be written there.
home=$work/home
mkdir "$home"
export HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config

start_x

main_title="XML transformation with SAX"
# Ends the window program with Alt+E; where the test started it, as $app, it ends with success.
# Pressed again where a busy machine swallowed the first press, as a person would.
exit_program() {
    local shown
    for _ in 1 2 3; do
        shown=$(find_window "$main_title" 1) || break
        xdotool windowfocus --sync "$shown" key alt+e 2>/dev/null || true
        for _ in $(seq 50); do
            find_window "$main_title" 1 >/dev/null || break
            sleep 0.1
        done
    done
    find_window "$main_title" 1 >/dev/null && fail "the program did not end on Alt+E"
    if [ -n "$app" ]; then
        wait "$app" || fail "the program ended with a failure on Alt+E"
        app=
    fi
}

# The registry: a value of a key as reg.exe prints it ("" for the key's default), empty when
# there is none; and whether a key is there.
reg_value() {
    local name=(/v "$2")
    [ -n "$2" ] || name=(/ve)
    "${emulator[@]}" reg query "$1" "${name[@]}" 2>/dev/null | tr -d '\r' |
        sed -n 's/^    [^ ].*    REG_[A-Z_]*    //p' | head -1
}
has_key() { "${emulator[@]}" reg query "$1" >/dev/null 2>&1; }
xml='HKLM\Software\Classes\.xml'
# The key .xml as reg.exe exports it, into file $1.
xml_key() { "${emulator[@]}" reg export "$xml" "Z:$1" /y >/dev/null 2>&1 || echo none >"$1"; }
# A fresh Wine prefix has no key .xml.
had_xml=0
if has_key "$xml"; then had_xml=1; fi

wineserver -w
# Through the pages, each taken with Enter: welcome, licence, PATH, folder (the one given),
# Start menu folder, the install, and the finish page, whose "Run xmlsax" is ticked.
"${emulator[@]}" "$installer" '/D=C:\xmlsax-installer-test' &
setup=$!
page=$(find_window 'xmlsax Setup ?' 300) || fail "no installer window"
for _ in $(seq 20); do
    find_window "$main_title" 1 >/dev/null && break
    if page=$(find_window 'xmlsax Setup ?' 1); then
        xdotool windowfocus --sync "$page" key Return 2>/dev/null || true
    fi
    sleep 1.5
done
wait "$setup" || fail "the install through its pages failed"
find_window "$main_title" 300 >/dev/null || fail "the finish page did not start xmlsax"
exit_program
wineserver -w
"${emulator[@]}" "$folder/Uninstall.exe" /S
wineserver -w
[ ! -e "$folder" ] || fail "the install through its pages left behind: $(find "$folder" | tr '\n' ' ')"
# Where there was no key .xml, the install made it, and the uninstall takes it away again.
has_xml=0
if has_key "$xml"; then has_xml=1; fi
[ "$has_xml" = "$had_xml" ] || fail "the uninstall left the key .xml other than it was"

# As on Windows, where .xml has a default program of its own, which the install leaves alone.
"${emulator[@]}" reg add "$xml" /ve /d xmlfile /f >/dev/null
"${emulator[@]}" reg add "$xml" /v "Content Type" /d text/xml /f >/dev/null
xml_key "$work/xml-before.reg"

wineserver -w
# NSIS takes the folder as the last argument, unquoted.
"${emulator[@]}" "$installer" /S '/D=C:\xmlsax-installer-test'
wineserver -w
for program in xmlsax.exe xml2html.exe; do
    [ -f "$folder/bin/$program" ] || fail "bin/$program was not installed"
done
[ "$(entries)" -ge 1 ] || fail "no Start menu entry"

# What Windows shows of the program: its publisher, version and help, the installed README.
uninstall="HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\xmlsax $version"
expect_value() {
    local got
    got=$(reg_value "$1" "$2")
    [ "$got" = "$3" ] || fail "$1 $2 is '$got', not '$3'"
}
expect_value "$uninstall" DisplayVersion "$version"
expect_value "$uninstall" Publisher "The xmlsax developers"
expect_value "$uninstall" HelpLink 'C:\xmlsax-installer-test\README.txt'
expect_value "$uninstall" Readme 'C:\xmlsax-installer-test\README.txt'
[ -s "$folder/README.txt" ] || fail "README.txt was not installed"

# "Open with": the program's key and a file type of its own, listed under .xml, whose default
# program stays.
command='"C:\xmlsax-installer-test\bin\xmlsax.exe" "%1"'
expect_value 'HKCR\Applications\xmlsax.exe\shell\open\command' '' "$command"
expect_value 'HKCR\xmlsax.teachers.1\shell\open\command' '' "$command"
"${emulator[@]}" reg query 'HKCR\Applications\xmlsax.exe\SupportedTypes' /v .xml >/dev/null 2>&1 ||
    fail "xmlsax.exe does not take .xml in SupportedTypes"
"${emulator[@]}" reg query 'HKCR\.xml\OpenWithProgids' /v xmlsax.teachers.1 >/dev/null 2>&1 ||
    fail ".xml does not list xmlsax.teachers.1 in OpenWithProgids"
expect_value "$xml" '' xmlfile

"${emulator[@]}" "$folder/bin/xml2html.exe" -o "Z:$work/page.html" "Z:$example"
cmp -s "$work/page.html" "$expected" || fail "the installed xml2html.exe wrote other bytes"

# The example opened through the command that "Open with" runs: the window shows its
# conversion, which Save writes.
mkdir "$work/opened"
cp "$example" "$work/opened/teachers.xml"
registered=$(reg_value 'HKCR\Applications\xmlsax.exe\shell\open\command' '')
exe=$(printf '%s' "$registered" | sed -n 's/^"\([^"]*\)" "%1"$/\1/p')
[ -n "$exe" ] || fail "the registered command '$registered' is not PROGRAM \"%1\""
wineserver -w
"${emulator[@]}" "$exe" "Z:${work//\//\\}\\opened\\teachers.xml" &
app=$!
main=$(find_window "$main_title" 300) || fail "the registered command showed no window"
for _ in 1 2 3; do
    xdotool windowfocus --sync "$main" key alt+s
    dialog=$(find_window 'Save to file ...' 50) && break
done
[ -n "${dialog:-}" ] || fail "no save dialog"
xdotool windowfocus --sync "$dialog"
xdotool type --delay 15 "Z:$work/opened/saved"
xdotool key Return
for _ in $(seq 100); do [ -s "$work/opened/saved.html" ] && break; sleep 0.1; done
cmp -s "$work/opened/saved.html" <(cat "$expected"; printf '\r\n') ||
    fail "the file opened through the registered command was not converted and saved"
exit_program
wineserver -w

bash "$(dirname "$0")/../app/window_e2e.sh" "$example" "$expected" "${emulator[@]}" \
    "$folder/bin/xmlsax.exe"

# The uninstaller runs from a copy of its own, which ends after the program has.
"${emulator[@]}" "$folder/Uninstall.exe" /S
wineserver -w
[ ! -e "$folder" ] || fail "left behind: $(find "$folder" | tr '\n' ' ')"
[ "$(entries)" -eq 0 ] || fail "the Start menu entry was left behind"
for key in 'HKCR\Applications\xmlsax.exe' 'HKCR\xmlsax.teachers.1' "$uninstall"; do
    ! has_key "$key" || fail "the key $key was left behind"
done
xml_key "$work/xml-after.reg"
cmp -s "$work/xml-before.reg" "$work/xml-after.reg" ||
    fail "the uninstall left .xml other than it was: $(diff "$work/xml-before.reg" "$work/xml-after.reg")"
if [ "$had_xml" = 0 ]; then "${emulator[@]}" reg delete "$xml" /f >/dev/null; fi
outside=$(find "$home" -mindepth 1 | sed "s|^$home/||" | tr '\n' ' ')
[ -z "$outside" ] || fail "written outside the Wine prefix, into the home folder: $outside"
echo "installer: through its pages to Run xmlsax, installed silently with its support" \
    "information and Open with, converted, opened through Open with, ran and uninstalled"
