#!/usr/bin/env bash
# Runs a command on a pseudo-terminal of script(1), for a Windows program to
# which wine gives a console only there. Passes on the command's status, and
# its output without the console's cursor and colour sequences (wine draws a
# blank as an erase and a step right).
set -o pipefail
script -qec "$(printf '%q ' "$@")" /dev/null </dev/null |
  sed -e 's/\x1b\[K\x1b\[1C/ /g' -e 's/\x1b\[[0-9;?]*[A-Za-z]//g' -e 's/\r//g'
