#!/usr/bin/env bash
# One instance per session: while Brivane runs, `brivane some.brvz` hands the file to it and
# exits 0; the running one receives the file and later quits through its "quit" action.
# Every wait and time limit below guards a hang only: a loaded machine runs this slowly.
set -u
command -v gdbus >/dev/null || { echo "SKIP: gdbus is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BRIVANE="$1" APP_ID="$2" WORK="$work"
bash "$(dirname "$0")/display-run.sh" bash -c '
set -u
fail() { echo "FAIL: $*"; cat "$WORK/first.err"; exit 1; }
export BRIVANE_HOME=$(mktemp -d -p "$WORK") G_MESSAGES_DEBUG=Brivane
object=/$(tr . / <<<"$APP_ID")
BRIVANE_TEST_QUIT=400 "$BRIVANE" >"$WORK/first.out" 2>"$WORK/first.err" &
first=$!
owned() { gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
            --method org.freedesktop.DBus.NameHasOwner "$APP_ID" 2>/dev/null | grep -q true; }
for _ in $(seq 2400); do owned && break; sleep 0.05; done
owned || fail "the first instance never took its name on the bus"

: >"$WORK/some.brvz"
timeout 120 "$BRIVANE" "$WORK/some.brvz" >"$WORK/second.out" 2>&1
status=$?
[ "$status" -eq 0 ] || { cat "$WORK/second.out"; fail "the second instance ended with $status"; }
echo "ok: the second instance handed over and exited 0"

for _ in $(seq 1200); do grep -q "workspace file handed over: $WORK/some.brvz" "$WORK/first.out" "$WORK/first.err" && break; sleep 0.05; done
grep -q "workspace file handed over: $WORK/some.brvz" "$WORK/first.out" "$WORK/first.err" || fail "the running instance got no file"
kill -0 "$first" || fail "the running instance went away"
echo "ok: the running instance received the file"

gdbus call --session --dest "$APP_ID" --object-path "$object" --method org.gtk.Actions.Activate quit "[]" "{}" >/dev/null \
  || fail "no quit action"
wait "$first"
status=$?
[ "$status" -eq 0 ] || fail "the running instance ended with $status"
echo "ok: quit through its action with status 0"
'
