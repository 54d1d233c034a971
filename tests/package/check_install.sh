#!/usr/bin/env bash
# Installs the build BUILD_DIR into PREFIX and checks that every file a desktop install needs is
# there, and that the programs lost their .comment sections.   check_install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in bin/xmlsax bin/xml2html share/applications/xmlsax.desktop \
    share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/xmlsax.png \
    share/icons/hicolor/scalable/apps/xmlsax.svg \
    share/metainfo/org.example.{xmlsax,xml2html}.metainfo.xml \
    share/man/man1/{xml2html,xmlsax}.1.gz \
    share/doc/{xmlsax,xml2html}/{copyright,changelog.gz,README,examples/teachers.xml}; do
    [ -s "$prefix/$file" ] || { echo "missing: $file"; status=1; }
done
[ -x "$prefix/bin/xmlsax" ] && [ -x "$prefix/bin/xml2html" ] || { echo "not executable"; status=1; }
grep -qx 'Exec=xmlsax %f' "$prefix/share/applications/xmlsax.desktop" || { echo "bad Exec"; status=1; }
for program in xmlsax xml2html; do
    ! readelf -S "$prefix/bin/$program" | grep -qF .comment || { echo "$program has a .comment"; status=1; }
done
[ $status -eq 0 ] && echo "install: complete"
exit $status
