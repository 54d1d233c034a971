#!/usr/bin/env bash
# Installs the build BUILD_DIR into PREFIX and checks that every file a desktop install needs is
# there.   check_install.sh BUILD_DIR PREFIX
set -euo pipefail
build=$1 prefix=$2
rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in bin/xmlsax bin/xml2html share/applications/xmlsax.desktop \
    share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/xmlsax.png \
    share/metainfo/org.example.xmlsax.metainfo.xml share/man/man1/{xml2html,xmlsax}.1.gz \
    share/doc/xmlsax/{copyright,changelog.gz}; do
    [ -s "$prefix/$file" ] || { echo "missing: $file"; status=1; }
done
[ -x "$prefix/bin/xmlsax" ] && [ -x "$prefix/bin/xml2html" ] || { echo "not executable"; status=1; }
grep -qx 'Exec=xmlsax' "$prefix/share/applications/xmlsax.desktop" || { echo "bad Exec"; status=1; }
[ $status -eq 0 ] && echo "install: complete"
exit $status
