#!/usr/bin/env bash
# Runs a QTest suite under Wine on the offscreen platform and prints its log. On Windows QTest
# writes its log for a debugger unless it is given a file, and Wine passes no variable whose name
# starts with QT_ on to the program: the platform goes as an argument.
#   wine_qtest.sh LOG EMULATOR... SUITE.exe
log=$1
shift
rm -f "$log"
"$@" -platform offscreen -o "Z:$log,txt"
status=$?
cat "$log" 2>/dev/null
exit $status
