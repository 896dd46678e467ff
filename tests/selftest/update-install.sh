#!/usr/bin/env bash
# Self-test step 3 as CI runs it: a release package built here from this build (installed with
# cmake into a "Brivane" folder, with release.json, a MANIFEST by sha256sum signed by minisign,
# packed by tar) replaces an installed copy in the scratch folder; the installed copy then carries
# the new version and runs. A package of another version is refused with the reason.
set -u
brivane=$1
build=$2
for tool in cmake minisign sha256sum tar; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

# package <version in release.json> <file>
package() {
  local stage=$work/stage-$1
  DESTDIR=$stage cmake --install "$build" --prefix /Brivane >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "install"; }
  printf '{"id": "io.brivane.Desktop", "version": "%s"}\n' "$1" >"$stage/Brivane/release.json"
  (cd "$stage/Brivane" && find . \( -type f -o -type l \) -printf '%P\n' | LC_ALL=C sort |
     while IFS= read -r f; do sha256sum -- "$f"; done >MANIFEST) || fail "manifest"
  minisign -S -s "$work/key.sec" -m "$stage/Brivane/MANIFEST" -x "$stage/Brivane/MANIFEST.minisig" -t "Brivane $1" >/dev/null ||
    fail "minisign"
  tar -czf "$2" -C "$stage" Brivane || fail "tar"
}

# selftest <scratch> <version asked for> <package>
selftest() {
  mkdir -p "$1"
  DESTDIR=$1/stage cmake --install "$build" --prefix /Brivane >/dev/null 2>&1 || fail "install the old copy"
  mv "$1/stage/Brivane" "$1/Brivane" && rm -rf "$1/stage"
  printf '{"id": "io.brivane.Desktop", "version": "0.0.1"}\n' >"$1/Brivane/release.json"
  out=$(env -u BRIVANE_HOME HOME="$work/home" BRIVANE_UPDATE_DMG="$3" BRIVANE_UPDATE_VERSION="$2" "$brivane" --selftest "$1")
  status=$?
}

minisign -G -W -p "$work/key.pub" -s "$work/key.sec" >/dev/null || fail "minisign -G"
package 9.9.9 "$work/Brivane-9.9.9-linux-$(uname -m).tar.gz"

selftest "$work/good" 9.9.9 "$work/Brivane-9.9.9-linux-$(uname -m).tar.gz"
echo "$out"
[ "$status" -eq 0 ] || fail "exit status $status"
echo "$out" | grep -qxF "PASS update installs over the app — now 9.9.9" || fail "no PASS line for the install"
order=$(echo "$out" | sed -n 's/^PASS \(scrypt RFC 7914 vector\|version compare\|update installs over the app\|help loads\)\( — .*\)\?$/\1/p')
[ "$order" = "$(printf 'scrypt RFC 7914 vector\nversion compare\nupdate installs over the app\nhelp loads')" ] ||
  fail "steps out of order: $order"
grep -q '"version": "9.9.9"' "$work/good/Brivane/release.json" || fail "release.json: $(cat "$work/good/Brivane/release.json")"
[ -z "$(find "$work/good" -maxdepth 1 -name '.Brivane-*')" ] || fail "a staged copy stayed beside the install"
# The installed copy runs.
"$work/good/Brivane/bin/brivane" --selftest >/dev/null
[ "$?" -eq 2 ] || fail "the installed copy does not run"

selftest "$work/wrong" 9.9.10 "$work/Brivane-9.9.9-linux-$(uname -m).tar.gz"
[ "$status" -eq 1 ] || fail "a wrong version: exit status $status"
echo "$out" | grep -qxF "FAIL update installs over the app — The package doesn't contain Brivane 9.9.10." ||
  fail "a wrong version: $(echo "$out" | grep update)"
grep -q '"version": "0.0.1"' "$work/wrong/Brivane/release.json" || fail "the refused package changed the copy"
echo "ok"
exit 0
