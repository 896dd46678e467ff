#!/usr/bin/env bash
# The application lock against a real keyring: a private session bus with gnome-keyring-daemon,
# the probe storing and reading the device key and the master-wrapped key, and secret-tool
# checking what landed in the keyring under the service "Brivane".
set -u
probe=$1
for tool in dbus-run-session gnome-keyring-daemon secret-tool gdbus; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/home" "$work/probe"

export PROBE="$probe" PROBE_DIR="$work/probe" HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" \
       XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec timeout 120 dbus-run-session -- bash -c '
set -u
fail() { echo "FAIL: $*"; exit 1; }
expect() { [ "$2" = "$3" ] || fail "$1: expected \"$3\", got \"$2\""; echo "ok: $1"; }
lookup() { secret-tool lookup service Brivane account "$1"; }
# A fresh login keyring needs a non-empty password to be created without a prompt.
eval "$(printf %s brivane-test | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL

expect "no device key at first" "$("$PROBE" read app/vault-key)" "notFound"

first=$("$PROBE" device-unlock)
case "$first" in KEY\ *) ;; *) fail "first device unlock: $first" ;; esac
key=${first#KEY }
expect "device key in the keyring" "$(lookup app/vault-key)" "$key"
secret-tool search --all service Brivane account app/vault-key 2>&1 | grep -qx "label = Brivane: app/vault-key" \
  || fail "device key label"
echo "ok: device key label"
expect "the next device unlock reads the same key" "$("$PROBE" device-unlock)" "KEY $key"

expect "master password set" "$("$PROBE" open-set-master "master of keys")" "OK"
wrapped=$(lookup app/vault-key-master)
[[ "$wrapped" =~ ^[A-Za-z0-9+/]{22}==:[A-Za-z0-9+/]+=*$ ]] || fail "master-wrapped form: $wrapped"
echo "ok: master-wrapped form"
[[ "$wrapped" != *"$key"* ]] || fail "the wrapped form holds the key in clear"
expect "right master password" "$("$PROBE" master-unlock "master of keys")" "KEY $key"
expect "wrong master password" "$("$PROBE" master-unlock "wrong")" "LOCKED Wrong master password."

printf %s "plain older secret" | secret-tool store --label="Brivane: w/item/password" service Brivane account w/item/password
expect "older secret moved into the vault" "$("$PROBE" open-get w/item/password)" "VALUE plain older secret"
lookup w/item/password >/dev/null 2>&1 && fail "the older item is still in the keyring"
grep -rqF "plain older secret" "$PROBE_DIR/support" && fail "the moved secret is in the vault file in clear"
echo "ok: older item left the keyring"

# A locked collection whose unlock prompt cannot be shown: reading fails, it is not "missing",
# and device unlock must not replace the key with a new one.
gdbus call --session --dest org.freedesktop.secrets --object-path /org/freedesktop/secrets \
  --method org.freedesktop.Secret.Service.Lock "[\"/org/freedesktop/secrets/collection/login\"]" >/dev/null \
  || fail "could not lock the keyring"
expect "locked item still exists" "$("$PROBE" has app/vault-key)" "found"
expect "locked item cannot be read" "$("$PROBE" read app/vault-key)" "failed"
expect "device unlock with a locked keyring" "$("$PROBE" device-unlock)" "LOCKED Couldn'"'"'t read the key from the keyring."
[ "$(secret-tool search --all service Brivane account app/vault-key 2>/dev/null | grep -c "^label")" = 1 ] \
  || fail "a second device key item was added"
echo "ok: one device key item"
# The unlock prompt cannot be shown here, so restart our daemon unlocked to read the item again.
daemon=$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetConnectionUnixProcessID org.freedesktop.secrets | sed -n "s/.*uint32 \([0-9]*\).*/\1/p")
[ -n "$daemon" ] || fail "could not find the keyring daemon"
kill "$daemon"
for _ in $(seq 50); do kill -0 "$daemon" 2>/dev/null || break; sleep 0.1; done
eval "$(printf %s brivane-test | gnome-keyring-daemon --unlock --components=secrets)"
export GNOME_KEYRING_CONTROL
expect "device key unchanged after the failed read" "$(lookup app/vault-key)" "$key"
echo "ALL PASS"
'
