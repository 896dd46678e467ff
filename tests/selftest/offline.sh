#!/usr/bin/env bash
# The offline self-test with no display: every line passes, it ends with ALL PASS and exit 0,
# and nothing is written outside the scratch folder (HOME points at an empty folder we watch).
set -u
brivane=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/scratch"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u BRIVANE_HOME HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
      XDG_CONFIG_HOME="$work/home/.config" "$brivane" --selftest "$work/scratch")
status=$?
echo "$out"
[ "$status" -eq 0 ] || { echo "exit status $status"; exit 1; }
[ "$(echo "$out" | tail -n 1)" = "ALL PASS" ] || { echo "last line is not ALL PASS"; exit 1; }
if echo "$out" | grep -q '^FAIL'; then echo "a check failed"; exit 1; fi
for name in "scrypt RFC 7914 vector" "valid login accepted" "host starting with - refused" \
            "host with spaces refused" "username with line break refused" \
            "domain with line break refused" "port 0 refused"; do
  echo "$out" | grep -qxF "PASS $name" || { echo "missing: PASS $name"; exit 1; }
done
if [ -n "$(find "$work/home" -mindepth 1 -print -quit)" ]; then
  echo "the run wrote outside its scratch folder:"; find "$work/home"; exit 1
fi
exit 0
