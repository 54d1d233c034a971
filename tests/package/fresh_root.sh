#!/usr/bin/env bash
# Run by check_package.sh inside a fresh Debian root: installs xml2html alone, then xmlsax, with
# apt-get and their Depends only, and checks what each brought and that it works there.
#   fresh_root.sh FOLDER VERSION    (FOLDER holds both packages and tests/data/teachers.html)
set -euo pipefail
in=$1 version=$2
arch=$(dpkg --print-architecture)
export DEBIAN_FRONTEND=noninteractive
status=0
fail() {
    echo "FAIL: $*"
    status=1
}
install() {
    apt-get install -y -q --no-install-recommends "$@" >/tmp/apt.out 2>&1 ||
        { cat /tmp/apt.out; echo "FAIL: apt-get install $*"; exit 1; }
}
installed() { dpkg-query -W -f '${Package}\n' | sort; }

before=$(installed)
install "$in/xml2html_${version}_$arch.deb"
added=$(comm -13 <(echo "$before") <(installed))
echo "fresh root: xml2html brought in $(wc -w <<<"$added") packages:" $added
window_parts=$(grep -E 'qt|mesa|libgl|libx|wayland|systemd|hicolor' <<<"$added" || true)
[ -z "$window_parts" ] || fail "xml2html brought in" $window_parts
xml2html /usr/share/doc/xml2html/examples/teachers.xml >/tmp/page.html || fail "xml2html failed"
cmp -s /tmp/page.html "$in/teachers.html" || fail "xml2html's page differs from the fixture"

before=$(installed)
install "$in/xmlsax_${version}_$arch.deb"
added=$(comm -13 <(echo "$before") <(installed))
echo "fresh root: xmlsax brought in $(wc -w <<<"$added") packages"
grep -qx libqt6widgets6 <<<"$added" || fail "xmlsax brought in no Qt"
[ -s /usr/share/icons/hicolor/index.theme ] || fail "the icons are in no theme: no index.theme"
# Qt's libraries load from Debian's packages; --version needs no display.
[ "$(xmlsax --version)" = "xmlsax $version" ] || fail "xmlsax --version"

# What a file manager asks: which applications open an XML file. A desktop has the media type
# database, and the index of the desktop entries' types that GLib reads, which
# desktop-file-utils keeps up to date.
install libglib2.0-bin desktop-file-utils shared-mime-info
for type in application/xml text/xml; do
    gio mime "$type" >/tmp/gio.out 2>&1 || true
    grep -q 'xmlsax\.desktop' /tmp/gio.out || { sed 's/^/fresh root: gio: /' /tmp/gio.out; fail "gio mime $type lists no xmlsax"; }
done
[ $status -eq 0 ] && echo "fresh root: xml2html without Qt, xmlsax opens application/xml and text/xml"
exit $status
