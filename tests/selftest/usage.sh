#!/usr/bin/env bash
# "--selftest" without a scratch folder prints the usage line alone and exits with 2.
set -u
out=$("$1" --selftest)
status=$?
if [ "$status" -ne 2 ]; then echo "exit status $status, expected 2"; exit 1; fi
if [ "$out" != "usage: Brivane --selftest <scratch folder>" ]; then echo "unexpected output: $out"; exit 1; fi
# The switch wins wherever it stands, and only the arguments after it count.
out=$("$1" one two --selftest)
[ "$?" -eq 2 ] || { echo "switch after other words was not found"; exit 1; }
exit 0
