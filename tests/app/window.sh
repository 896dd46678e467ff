#!/usr/bin/env bash
# The application as the README starts it for a test: `BRIVANE_HOME=$(mktemp -d) BRIVANE_TEST_QUIT=3
# brivane` under Xvfb shows the main window titled "Brivane", at least 900 × 560, draws it, and
# quits by itself with status 0 about 3 s after it showed.
set -u
command -v xwininfo >/dev/null || { echo "SKIP: xwininfo is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BRIVANE="$1" WORK="$work"
bash "$(dirname "$0")/display-run.sh" bash -c '
set -u
fail() { echo "FAIL: $*"; cat "$WORK/err"; exit 1; }
start=$(date +%s%N)
BRIVANE_HOME=$(mktemp -d -p "$WORK") BRIVANE_TEST_QUIT=3 BRIVANE_TEST_FIRST_FRAME=1 "$BRIVANE" >"$WORK/out" 2>"$WORK/err" &
app=$!
# Watch for the window while the application runs: on a busy machine it may be gone soon after.
window=
for _ in $(seq 600); do
  # The latest look: the window is sized by the time its first frame is painted.
  framed=$(grep -c "^first-frame-monotonic-ns " "$WORK/out")
  seen=$(xwininfo -root -tree 2>/dev/null | grep "\"Brivane\": (\"brivane\"" | head -1)
  [ -n "$seen" ] && window=$seen
  [ "$framed" -gt 0 ] && [ -n "$seen" ] && break
  kill -0 "$app" 2>/dev/null || break
  sleep 0.05
done
grep -q "^first-frame-monotonic-ns " "$WORK/out" || fail "the main window drew no frame"
[ -n "$window" ] || fail "no window titled Brivane"
size=$(sed -E "s/.* ([0-9]+)x([0-9]+)[+-][0-9]+[+-][0-9]+ .*/\1 \2/" <<<"$window")
read -r width height <<<"$size"
[ "$width" -ge 900 ] && [ "$height" -ge 560 ] || fail "window of $width x $height"
echo "ok: window \"Brivane\" of $width x $height"
wait "$app"
status=$?
elapsed=$(( ($(date +%s%N) - start) / 1000000 ))
[ "$status" -eq 0 ] || fail "exit status $status"
[ "$elapsed" -ge 3000 ] && [ "$elapsed" -lt 60000 ] || fail "quit after $elapsed ms"
echo "ok: quit by itself with status 0 after $elapsed ms"
'
