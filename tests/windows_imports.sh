#!/usr/bin/env bash
# Fails when a Windows program needs a DLL that Windows itself does not have.
#   windows_imports.sh OBJDUMP PROGRAM...
set -euo pipefail
objdump=$1
shift
status=0
for program in "$@"; do
    dlls=$("$objdump" -p "$program" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
    [ -n "$dlls" ] || { echo "$program: no DLL names found"; status=1; }
    for dll in $dlls; do
        case $dll in
        kernel32.dll | msvcrt.dll | shell32.dll | user32.dll | advapi32.dll) ;;
        *) echo "$program needs $dll, which Windows does not have"; status=1 ;;
        esac
    done
    echo "$program: $(echo $dlls)"
done
exit $status
