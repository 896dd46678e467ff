#!/usr/bin/env bash
# The self-test's module step as CI runs it: every archive the build packed unpacks and installs
# over an older version of itself; an archive with a name that leaves its folder fails both
# checks and the run exits with 1.
set -u
brivane=$1
shift
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

selftest() {  # selftest <name> <archive>
  mkdir -p "$work/$1"
  out=$(env -u BRIVANE_HOME BRIVANE_TEST_MODULE_ZIP="$2" "$brivane" --selftest "$work/$1/scratch")
  status=$?
  echo "$out" | grep -i module
}

for archive in "$@"; do
  name=$(basename "$archive")
  selftest "$name" "$archive"
  [ "$status" -eq 0 ] || { echo "$name: exit status $status"; exit 1; }
  echo "$out" | grep -q "^PASS module zip unpacks — [0-9]* files, page [a-z]*\.html$" || { echo "$name: no unpack line"; exit 1; }
  echo "$out" | grep -qxF 'PASS module installs and replaces the old version — ["bbbbbbbbbbbb"]' ||
    { echo "$name: no install line"; exit 1; }
done

python3 - "$work/novnc-unsafe.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as z:
    z.writestr("vnc.html", "<html></html>")
    z.writestr("assets/core/rfb.js", "export default 1;")
    z.writestr("assets/../../evil.js", "alert(1)")
PY
selftest unsafe "$work/novnc-unsafe.zip"
[ "$status" -eq 1 ] || { echo "unsafe archive: exit status $status, expected 1"; exit 1; }
echo "$out" | grep -q '^FAIL module zip unpacks — 3 files, page vnc.html$' || { echo "unsafe archive: unpack check passed"; exit 1; }
echo "$out" | grep -qxF 'FAIL module installs — The noVNC module contains an unsafe path.' ||
  { echo "unsafe archive: install did not fail with the unsafe-path sentence"; exit 1; }
[ -z "$(find "$work" -name evil.js)" ] || { echo "unsafe archive: a file left its folder"; exit 1; }
echo "module step: ok"
