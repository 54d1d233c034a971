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
        # What the window's Qt uses besides, all of them Windows' own.
        authz.dll | gdi32.dll | imm32.dll | netapi32.dll | oleaut32.dll | ole32.dll | shcore.dll | \
            shlwapi.dll | userenv.dll | uxtheme.dll | version.dll | winmm.dll | ws2_32.dll | \
            wtsapi32.dll | comdlg32.dll | d3d11.dll | d3d9.dll | dwmapi.dll | dxgi.dll | \
            api-ms-win-core-synch-l1-2-0.dll | api-ms-win-core-winrt-l1-1-0.dll | \
            api-ms-win-core-winrt-string-l1-1-0.dll) ;;
        *) echo "$program needs $dll, which Windows does not have"; status=1 ;;
        esac
    done
    echo "$program: $(echo $dlls)"
done
exit $status
