#!/usr/bin/env bash
# The administrator prompt as sudo starts it through "admin-askpass.sh": with BRIVANE_ADMIN_PROMPT=1
# the executable shows a window titled "Brivane" with a hidden entry; what is typed and confirmed
# with Return comes out on standard output with status 0; Escape prints nothing and exits 1; so
# does a run without a display. Light and dark pictures go to BRIVANE_TEST_SHOTS when it is set.
set -u
command -v xdotool >/dev/null || { echo "SKIP: xdotool is not installed"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export BRIVANE="$1" WORK="$work"

env -u DISPLAY -u WAYLAND_DISPLAY BRIVANE_ADMIN_PROMPT=1 "$BRIVANE" >"$work/out" 2>"$work/err"
status=$?
[ "$status" -eq 1 ] && [ ! -s "$work/out" ] || { echo "FAIL: without a display: status $status"; cat "$work/err"; exit 1; }
echo "ok: no display, status 1"

bash "$(dirname "$0")/display-run.sh" bash -c '
set -u
fail() { echo "FAIL: $*"; cat "$WORK/err"; exit 1; }
# Starts the prompt, waits for its window and gives it the keyboard; its id in $window.
ask() {
  BRIVANE_ADMIN_PROMPT=1 "$BRIVANE" "[sudo] password for someone: " >"$WORK/out" 2>"$WORK/err" &
  app=$!
  window=
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "^Brivane\$" 2>/dev/null | head -1)
    [ -n "$window" ] && break
    if ! kill -0 "$app" 2>/dev/null; then
      wait "$app"
      fail "the prompt ended before it showed (status $?)"
    fi
    sleep 0.05
  done
  [ -n "$window" ] || fail "no window titled Brivane"
  xdotool windowfocus --sync "$window"
}
# Types into the prompt, ends with that key and waits for the exit; a picture first when asked.
answer() {
  if [ -n "${BRIVANE_TEST_SHOTS:-}" ]; then
    sleep 1  # for the picture only: the window has drawn its first frame
    import -window "$window" "$BRIVANE_TEST_SHOTS/admin-prompt-$3.png"
  fi
  xdotool type --delay 20 "$1"
  xdotool key "$2"
  wait "$app"
  status=$?
}

ask
answer "s3cret pass" Return light
[ "$status" -eq 0 ] || fail "OK gave status $status"
[ "$(cat "$WORK/out")" = "s3cret pass" ] || fail "printed \"$(cat "$WORK/out")\""
[ "$(tail -c1 "$WORK/out" | od -An -c | tr -d " ")" = "\n" ] || fail "no line feed after the password"
echo "ok: the typed password and a line feed, status 0"

export ADW_DEBUG_COLOR_SCHEME=prefer-dark
ask
answer never Escape dark
[ "$status" -eq 1 ] || fail "Escape gave status $status"
[ ! -s "$WORK/out" ] || fail "Escape printed \"$(cat "$WORK/out")\""
echo "ok: Escape prints nothing, status 1"
'
