#!/usr/bin/env bash
# Builds the Debian packages xml2html and xmlsax from the build BUILD_DIR, unpacks them and
# checks what each holds: the converter gives the fixtures' bytes, the desktop entry names files
# of the package and opens XML files, the manual pages render without warnings and cover every
# option of each program's --help, and lintian (pedantic, with informational tags),
# appstreamcli and desktop-file-validate find nothing to fault. As root with mmdebstrap, both
# are then installed into a fresh Debian root, their Depends resolved from Debian's archive:
# xml2html alone brings no Qt, and xmlsax is an application for XML files there.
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

arch=$(dpkg --print-architecture)
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.out" 2>&1 ||
    { cat "$work/cpack.out"; exit 1; }
declare -A deb
for package in xml2html xmlsax; do
    deb[$package]=$work/${package}_${version}_$arch.deb
    [ -f "${deb[$package]}" ] || { echo "no package ${deb[$package]}"; ls "$work"; exit 1; }
    dpkg-deb -x "${deb[$package]}" "$work/$package"
    [ "$(dpkg-deb -f "${deb[$package]}" Version)" = "$version" ] ||
        fail "$package: version is not $version"
    [ "$(dpkg-deb -f "${deb[$package]}" Source)" = xmlsax ] || fail "$package: source is not xmlsax"
done
xml2html_root=$work/xml2html xmlsax_root=$work/xmlsax

# Found by dpkg-shlibdeps in the programs. The converter needs the C and C++ libraries only (and
# libgcc-s1, which libstdc++6 itself depends on); the window Qt as well, and the icon theme.
depends_of() {
    dpkg-deb -f "${deb[$1]}" Depends | tr ',' '\n' | sed -E 's/^ +//; s/[ (].*//'
}
for lib in libc6 libstdc++6; do
    depends_of xml2html | grep -qxF "$lib" || fail "xml2html's Depends lack $lib"
done
others=$(depends_of xml2html | grep -vxE 'libc6|libstdc\+\+6|libgcc-s1' || true)
[ -z "$others" ] || fail "xml2html depends on more than the C and C++ libraries: $others"
for lib in libc6 libstdc++6 libqt6widgets6 hicolor-icon-theme; do
    depends_of xmlsax | grep -qxF "$lib" || fail "xmlsax's Depends lack $lib"
done
! depends_of xmlsax | grep -qxF xml2html || fail "xmlsax depends on xml2html, which it never runs"

# Each package holds its own program, manual page and documentation, and nothing of the other's.
for file in usr/bin/xml2html usr/share/man/man1/xml2html.1.gz \
    usr/share/metainfo/org.example.xml2html.metainfo.xml; do
    [ -s "$xml2html_root/$file" ] || fail "xml2html lacks $file"
    [ ! -e "$xmlsax_root/$file" ] || fail "xmlsax holds xml2html's $file"
done
for file in usr/bin/xmlsax usr/share/man/man1/xmlsax.1.gz usr/share/applications/xmlsax.desktop \
    usr/share/icons/hicolor/scalable/apps/xmlsax.svg \
    usr/share/metainfo/org.example.xmlsax.metainfo.xml; do
    [ -s "$xmlsax_root/$file" ] || fail "xmlsax lacks $file"
    [ ! -e "$xml2html_root/$file" ] || fail "xml2html holds xmlsax's $file"
done
for package in xml2html xmlsax; do
    root=$work/$package
    [ -x "$root/usr/bin/$package" ] || fail "$package: usr/bin/$package is not executable"
    doc=$root/usr/share/doc/$package
    for file in copyright changelog.gz README examples/teachers.xml; do
        [ -s "$doc/$file" ] || fail "$package lacks /usr/share/doc/$package/$file"
    done
    cmp -s "$doc/examples/teachers.xml" "$source/examples/teachers.xml" ||
        fail "$package: the example differs from examples/teachers.xml"
    # Read whole before matching, so that no early exit of grep breaks the pipe.
    changelog=$(gzip -dc "$doc/changelog.gz")
    [[ "${changelog%%$'\n'*}" = "xmlsax ($version) "* ]] ||
        fail "$package: the changelog's last entry is not $version"
    grep -q '^License: Expat' "$doc/copyright" && grep -q 'MIT' "$doc/copyright" ||
        fail "$package: copyright names no MIT licence"
done

# The packaged converter, byte for byte: to files and to standard output.
xml2html=$xml2html_root/usr/bin/xml2html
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

# The desktop entry starts a program of the package with the file to open, shows an icon of the
# package, and offers the window for XML files.
root=$xmlsax_root
desktop=$root/usr/share/applications/xmlsax.desktop
exec_line=$(sed -n 's/^Exec=//p' "$desktop")
program=${exec_line%% *}
[[ "$program" = /* ]] || program=/usr/bin/$program
[ -n "$exec_line" ] && [ -x "$root$program" ] || fail "Exec=$exec_line is not a program of the package"
[ "${exec_line#* }" = %f ] || fail "Exec=$exec_line does not end in one %f"
try_exec=$(sed -n 's/^TryExec=//p' "$desktop")
[[ "$try_exec" = /* ]] || try_exec=/usr/bin/$try_exec
[ -x "$root$try_exec" ] || fail "TryExec=$try_exec is not a program of the package"
mime_types=$(sed -n 's/^MimeType=//p' "$desktop" | tr ';' '\n' | sed '/^$/d' | sort)
[ "$mime_types" = "$(printf 'application/xml\ntext/xml')" ] ||
    fail "MimeType is not application/xml and text/xml: $mime_types"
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

# Each package's AppStream file: valid, named after its id, of this version, providing binaries
# of its package; the window's launches the entry and declares the entry's media types.
for package in xml2html xmlsax; do
    root=$work/$package
    metainfo=("$root"/usr/share/metainfo/*.metainfo.xml)
    if [ ${#metainfo[@]} -ne 1 ] || [ ! -f "${metainfo[0]}" ]; then
        fail "$package: not one AppStream file: ${metainfo[*]}"
        continue
    fi
    appstreamcli validate --no-net --pedantic "${metainfo[0]}" || fail "appstreamcli validate"
    id=$(grep -m1 -o '<id>[^<]*</id>' "${metainfo[0]}" | sed 's:</*id>::g')
    [ "$(basename "${metainfo[0]}")" = "$id.metainfo.xml" ] || fail "AppStream file not named $id"
    grep -q "<release version=\"$version\"" "${metainfo[0]}" || fail "$id: no release $version"
    binaries=$(sed -n 's:.*<binary>\(.*\)</binary>.*:\1:p' "${metainfo[0]}")
    [ "$binaries" = "$package" ] || fail "$id provides the binaries '$binaries', not $package"
done
metainfo=$xmlsax_root/usr/share/metainfo/org.example.xmlsax.metainfo.xml
grep -q '<launchable type="desktop-id">xmlsax.desktop</launchable>' "$metainfo" ||
    fail "AppStream file launches no xmlsax.desktop"
[ "$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort)" = "$mime_types" ] ||
    fail "the AppStream media types are not the desktop entry's"

# The manual pages render at 80 columns without a warning and name this version.
for page in "$xml2html_root"/usr/share/man/man1/*.1.gz "$xmlsax_root"/usr/share/man/man1/*.1.gz; do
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

# Every option that each program's --help lists appears in its page as a word of its own.
# xmlsax prints its help without a display.
for program in "$xml2html" "$xmlsax_root/usr/bin/xmlsax"; do
    name=$(basename "$program")
    page_text=$(gzip -dc "$work/$name/usr/share/man/man1/$name.1.gz" |
        sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g')
    options=$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --help |
        grep -E '^[[:space:]]+-' | sed -E 's/^[[:space:]]+//; s/  .*//' |
        grep -oE '(^|[ ,])--?[A-Za-z0-9][A-Za-z0-9-]*' | tr -d ' ,' | sort -u || true)
    [ -n "$options" ] || fail "no options found in $name --help"
    for option in $options; do
        grep -qE -- "(^|[^A-Za-z0-9-])$option([^A-Za-z0-9-]|$)" <<<"$page_text" ||
            fail "option $option of --help is missing from $name.1"
    done
done
[ "$(env -u DISPLAY -u WAYLAND_DISPLAY "$xmlsax_root/usr/bin/xmlsax" --version)" = "xmlsax $version" ] ||
    fail "xmlsax --version does not print $version"

# lintian with its pedantic and informational tags: none shows (the README says why any would).
for package in xml2html xmlsax; do
    lintian -I --pedantic "${deb[$package]}" >"$work/lintian.out" 2>&1 || true
    tags=$(grep -v '^running with root privileges' "$work/lintian.out" || true)
    [ -z "$tags" ] || { echo "$tags"; fail "lintian tags $package"; }
done

# A fresh Debian root, made from Debian's archive: xml2html alone, then xmlsax, each installed
# with apt-get and its Depends only (no Recommends). The checks run inside
# (tests/package/fresh_root.sh).
fresh=skipped
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped the install into a fresh root: not root"
elif ! command -v mmdebstrap >/dev/null; then
    echo "skipped the install into a fresh root: no mmdebstrap"
else
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    # The archive that this machine's own apt uses.
    sources=/etc/apt/sources.list
    [ -f /etc/apt/sources.list.d/debian.sources ] && sources=/etc/apt/sources.list.d/debian.sources
    mkdir "$work/in"
    cp "${deb[xml2html]}" "${deb[xmlsax]}" "$source/tests/package/fresh_root.sh" "$source/tests/data/teachers.html" "$work/in/"
    if mmdebstrap --quiet --variant=apt --components=main \
        --customize-hook="copy-in $work/in /tmp" \
        --customize-hook="chroot \"\$1\" bash /tmp/in/fresh_root.sh /tmp/in $version" \
        "$suite" /dev/null "$sources" </dev/null >"$work/fresh.out" 2>&1; then
        fresh=passed
    else
        fail "the install into a fresh root"
    fi
    grep -E '^(FAIL|fresh root)' "$work/fresh.out" || tail -20 "$work/fresh.out"
fi

[ $status -eq 0 ] || exit $status
echo "packages: xml2html and xmlsax $version complete; the install into a fresh root $fresh"
[ $fresh = passed ] || exit 77
