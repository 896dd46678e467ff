#!/usr/bin/env bash
# The offline self-test with no display, as a user starts it: every line passes, it ends with
# ALL PASS and exit 0, and nothing is written outside the scratch folder (HOME points at an empty
# folder we watch). Run once plain, once with the fixture workspaces and an import file.
set -u
brivane=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

always=(
  "scrypt RFC 7914 vector" "version compare" "help loads"
  "saved secret is encrypted" "locked: saved secret unreadable"
  "rtsz doc links an application credential" "deleting it keeps the login in the connection"
  "native doc has no plaintext secret" "native doc readable back" "username override saved"
  "copied credential lives in the document" "copied credential keeps its password"
  "document connections use the copy" "document credential copied to Application"
  "brvz is a zip" "brvz passes unzip -t" "brvz reopens"
  "forgot password: unprotected, connection kept, secret gone"
  "import .rdp" "import .rdp (server port, local user)" "import RealVNC .vnc" "import TigerVNC .vnc"
  "import TightVNC .vnc" "import Screen Sharing .vncloc" "import UTF-16 .rdp file"
  "valid login accepted" "host starting with - refused" "host with spaces refused"
  "username with line break refused" "domain with line break refused" "port 0 refused"
  "rtsz written + reread" "deleted item moved to Trashcan"
)
with_files=(
  "import credentials" "import again adds nothing"
  "rtsz round trip is byte-identical" "rtsz model"
  "rtsz duplicate saved" "rtsz duplicate keeps every field" "rtsz edit saved"
  "rtsz reopened shows duplicate" "rtsz type change saved"
  "rtsz deleted duplicate gone in memory" "rtsz deleted duplicate gone on disk"
)

run() {  # run <name> <env...> -- <args...>
  local name=$1; shift
  local envs=()
  while [ "$1" != "--" ]; do envs+=("$1"); shift; done
  shift
  mkdir -p "$work/$name/home" "$work/$name/scratch"
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u BRIVANE_HOME HOME="$work/$name/home" \
        XDG_DATA_HOME="$work/$name/home/.local/share" XDG_CONFIG_HOME="$work/$name/home/.config" \
        "${envs[@]}" "$brivane" --selftest "$work/$name/scratch" "$@")
  status=$?
  echo "$out"
  [ "$status" -eq 0 ] || { echo "$name: exit status $status"; exit 1; }
  [ "$(echo "$out" | tail -n 1)" = "ALL PASS" ] || { echo "$name: last line is not ALL PASS"; exit 1; }
  if echo "$out" | grep -q '^FAIL'; then echo "$name: a check failed"; exit 1; fi
  if [ -n "$(find "$work/$name/home" -mindepth 1 -print -quit)" ]; then
    echo "$name: the run wrote outside its scratch folder:"; find "$work/$name/home"; exit 1
  fi
}

expect_lines() {  # expect_lines present|absent <names...>
  local mode=$1; shift
  for name in "$@"; do
    if echo "$out" | grep -qxF "PASS $name" || echo "$out" | grep -qF "PASS $name — "; then
      [ "$mode" = present ] || { echo "unexpected: PASS $name"; exit 1; }
    else
      [ "$mode" = absent ] || { echo "missing: PASS $name"; exit 1; }
    fi
  done
}

expect_order() {  # the checks of the list come in this order
  local got
  got=$(echo "$out" | sed -n 's/^PASS \(.*\)$/\1/p' | sed 's/ — .*$//')
  local expected
  expected=$(printf '%s\n' "$@")
  local filtered
  filtered=$(echo "$got" | grep -xF -f <(echo "$expected"))
  [ "$filtered" = "$expected" ] || { echo "checks out of order:"; diff <(echo "$expected") <(echo "$filtered"); exit 1; }
}

run plain --
expect_lines present "${always[@]}"
expect_order "${always[@]}"
expect_lines absent "${with_files[@]}" "update installs over the app"
echo "$out" | grep -q '^NATIVE_DOC ' || { echo "missing NATIVE_DOC line"; exit 1; }
unzip -tq "$work/plain/scratch/zipped.brvz" >/dev/null || { echo "zipped.brvz fails unzip -t"; exit 1; }
grep -q "\"credentialId\" : \"" "$work/plain/scratch/native.brivane" || { echo "native.brivane lacks credentialId"; exit 1; }

fixtures="$source_dir/tests/data/rtsz"
args=("$fixtures/plain.rtsz")
if [ -f "$fixtures/protected.rtsz" ] && [ -f "$fixtures/protected.password" ]; then
  args+=("$fixtures/protected.rtsz" "$(cat "$fixtures/protected.password")")
fi
run files BRIVANE_IMPORT_FILE="$fixtures/plain.rtsz" -- "${args[@]}"
expect_lines present "${always[@]}" "${with_files[@]}"
expect_order "scrypt RFC 7914 vector" "saved secret is encrypted" "rtsz doc links an application credential" \
  "import credentials" "rtsz round trip is byte-identical" "rtsz model" "native doc has no plaintext secret" \
  "brvz is a zip" "forgot password: unprotected, connection kept, secret gone" "import .rdp" \
  "valid login accepted" "rtsz written + reread" "rtsz duplicate saved" "rtsz deleted duplicate gone on disk"
echo "$out" | grep -q '^  LOGIN ' || { echo "missing LOGIN lines"; exit 1; }
cmp -s "$fixtures/plain.rtsz" "$work/files/scratch/edit-copy.rtsz" && { echo "edit-copy.rtsz was not edited"; exit 1; }
exit 0
