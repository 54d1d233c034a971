#!/usr/bin/env bash
# Runs a command with XMLSAX_SMALL_FS naming a folder on a 64 KiB file system that exists only
# in a mount namespace of the command's own. Needs root; exits 77 (skipped) without.
#   with_small_fs.sh COMMAND [ARG...]
set -euo pipefail
if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
    echo "skipped: needs root and mount namespaces"
    exit 77
fi
folder=$(mktemp -d)
trap 'rmdir "$folder"' EXIT
XMLSAX_SMALL_FS=$folder unshare -m sh -c \
    'mount -t tmpfs -o size=64k xmlsax "$XMLSAX_SMALL_FS" && exec "$@"' sh "$@"
