#!/usr/bin/env bash
# Converts whole documents with the Linux xml2html and with xml2html.exe under Wine, through
# files and through the standard streams, and compares every output byte for byte.
#   windows_same_bytes.sh LINUX_XML2HTML XML2HTML_EXE GENERATE WORK INPUT... -- WINE...
set -euo pipefail
linux=$1 exe=$2 generate=$3 work=$4
shift 4
inputs=()
while [ "$1" != -- ]; do
    inputs+=("$1")
    shift
done
shift
wine=("$@")

rm -rf "$work"
mkdir -p "$work"
cd "$work"
cp "$exe" xml2html.exe
# Besides the documents given: a generated list of 20000 teachers; the example with CR LF line
# ends, which a text stream would turn into LF on reading and into CR CR LF on writing; and
# the example with a byte 26 before its end, where a text stream would stop reading.
n=0
for input in "${inputs[@]}"; do
    n=$((n + 1))
    cp "$input" "in$n.xml"
done
"$generate" 20000 >in-generated.xml
sed 's/$/\r/' "${inputs[0]}" >in-crlf.xml
{ head -c 200 "${inputs[0]}"; printf '\032'; tail -c +201 "${inputs[0]}"; } >in-byte26.xml

failed=0
same() {
    if cmp "$1" "$2"; then
        echo "same: $3 ($(wc -c <"$1") bytes)"
    else
        failed=1
    fi
}
for input in in*.xml; do
    name=${input%.xml}
    "$linux" -o "$name.linux.html" -l "$name.linux.log" "$input"
    "${wine[@]}" xml2html.exe -o "$name.exe.html" -l "$name.exe.log" "$input"
    same "$name.linux.html" "$name.exe.html" "$input, page to a file"
    same "$name.linux.log" "$name.exe.log" "$input, log to a file"
    "$linux" -l - - <"$input" >"$name.linux.out"
    "${wine[@]}" xml2html.exe -l - - <"$input" >"$name.exe.out"
    same "$name.linux.out" "$name.exe.out" "$input, from standard input, page and log to standard output"
done
exit $failed
