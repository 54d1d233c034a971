#!/usr/bin/env bash
# Builds the Debian package from the build BUILD_DIR, unpacks it and checks what it holds: the
# converter gives the fixtures' bytes, the desktop entry names files of the package, the manual
# pages render without warnings and cover every option of --help, and lintian, appstreamcli and
# desktop-file-validate find nothing to fault.
#   check_package.sh BUILD_DIR SOURCE_DIR VERSION
set -euo pipefail
build=$1 source=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
fail() {
    echo "FAIL: $*"
    status=1
}

for tool in cpack dpkg-deb lintian appstreamcli desktop-file-validate man gzip; do
    command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
done

deb=$work/xmlsax_${version}_$(dpkg --print-architecture).deb
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.out" 2>&1 ||
    { cat "$work/cpack.out"; exit 1; }
[ -f "$deb" ] || { echo "no package $deb"; ls "$work"; exit 1; }
root=$work/root
dpkg-deb -x "$deb" "$root"

[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "package version is not $version"
# Found by dpkg-shlibdeps in the programs: the C library and, for the window, Qt.
depends=$(dpkg-deb -f "$deb" Depends)
depends_names=$(tr ',' '\n' <<<"$depends" | sed -E 's/^ +//; s/[ (].*//')
for lib in libc6 libstdc++6 libqt6widgets6; do
    grep -qxF "$lib" <<<"$depends_names" || fail "Depends lacks $lib: $depends"
done

for file in usr/bin/xmlsax usr/bin/xml2html; do
    [ -f "$root/$file" ] && [ -x "$root/$file" ] || fail "missing or not executable: $file"
done
for file in usr/share/applications/xmlsax.desktop usr/share/doc/xmlsax/copyright \
    usr/share/doc/xmlsax/changelog.gz usr/share/man/man1/xml2html.1.gz \
    usr/share/man/man1/xmlsax.1.gz; do
    [ -s "$root/$file" ] || fail "missing: $file"
done
# Read whole before matching, so that no early exit of grep breaks the pipe.
changelog=$(gzip -dc "$root/usr/share/doc/xmlsax/changelog.gz")
[[ "${changelog%%$'\n'*}" = "xmlsax ($version) "* ]] || fail "the changelog's last entry is not $version"
grep -q '^License: Expat' "$root/usr/share/doc/xmlsax/copyright" &&
    grep -q 'MIT' "$root/usr/share/doc/xmlsax/copyright" || fail "copyright names no MIT licence"

# The packaged converter, byte for byte: to files and to standard output.
xml2html=$root/usr/bin/xml2html
example=$source/examples/teachers.xml
if "$xml2html" -o "$work/page.html" -l "$work/page.log" "$example"; then
    cmp "$work/page.html" "$source/tests/data/teachers.html" || fail "HTML differs from the fixture"
    cmp "$work/page.log" "$source/tests/data/teachers.log" || fail "log differs from the fixture"
else
    fail "xml2html failed on $example"
fi
"$xml2html" "$example" >"$work/stdout.html" || fail "xml2html to standard output failed"
cmp "$work/stdout.html" "$source/tests/data/teachers.html" || fail "standard output differs"
[ "$("$xml2html" --version)" = "xml2html $version" ] || fail "--version does not print $version"

# The desktop entry starts a program of the package and shows an icon of the package.
desktop=$root/usr/share/applications/xmlsax.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
program=${exec_line%% *}
[[ "$program" = /* ]] || program=/usr/bin/$program
[ -n "$exec_line" ] && [ -x "$root$program" ] || fail "Exec=$exec_line is not a program of the package"
icon=$(sed -n 's/^Icon=//p' "$desktop")
if [[ "$icon" = /* ]]; then
    [ -s "$root$icon" ] || fail "Icon=$icon is not in the package"
else
    icons=$(find "$root/usr/share/icons/hicolor" -path "*/apps/$icon.*" -type f | wc -l)
    [ -n "$icon" ] && [ "$icons" -gt 0 ] || fail "Icon=$icon is not in the package"
fi
desktop-file-validate "$desktop" >"$work/desktop.out" 2>&1 || fail "desktop-file-validate"
cat "$work/desktop.out"
! grep -qE 'error|warning' "$work/desktop.out" || fail "desktop-file-validate reports a fault"

# The AppStream file: valid, named after its id, launching the entry, of this version.
metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
    fail "not one AppStream file: ${metainfo[*]}"
else
    appstreamcli validate --no-net "${metainfo[0]}" || fail "appstreamcli validate"
    id=$(sed -n 's:.*<id>\(.*\)</id>.*:\1:p' "${metainfo[0]}")
    [ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "AppStream file not named $id"
    grep -q '<launchable type="desktop-id">xmlsax.desktop</launchable>' "${metainfo[0]}" ||
        fail "AppStream file launches no xmlsax.desktop"
    grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "no release $version"
    for binary in $(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "${metainfo[0]}"); do
        [ -x "$root/usr/bin/$binary" ] || fail "provided binary $binary is not in the package"
    done
fi

# The manual pages render at 80 columns without a warning and name this version.
for page in "$root"/usr/share/man/man1/*.1.gz; do
    if ! MANWIDTH=80 man --warnings -l "$page" >"$work/page.txt" 2>"$work/man.err"; then
        fail "man cannot render $(basename "$page")"
    fi
    if [ -s "$work/man.err" ]; then
        cat "$work/man.err"
        fail "man warns on $(basename "$page")"
    fi
    [ -s "$work/page.txt" ] || fail "$(basename "$page") renders empty"
    header=$(gzip -dc "$page" | sed -n '/^\.TH /p')
    [[ "$header" = *"\"xmlsax $version\""* ]] || fail "$(basename "$page") is not of $version"
done

# Every option that --help lists appears in the converter's page as a word of its own.
page_text=$(gzip -dc "$root/usr/share/man/man1/xml2html.1.gz" |
    sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g')
options=$("$xml2html" --help | grep -E '^[[:space:]]+-' | sed -E 's/^[[:space:]]+//; s/  .*//' |
    grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u || true)
[ -n "$options" ] || fail "no options found in xml2html --help"
for option in $options; do
    grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$page_text" ||
        fail "option $option of --help is missing from xml2html.1"
done

lintian_status=0
lintian --fail-on error,warning --display-info "$deb" >"$work/lintian.out" 2>&1 || lintian_status=$?
grep -v '^running with root privileges' "$work/lintian.out" || true
[ $lintian_status -eq 0 ] || fail "lintian finds errors or warnings"

[ $status -eq 0 ] && echo "package: $(basename "$deb") complete"
exit $status
