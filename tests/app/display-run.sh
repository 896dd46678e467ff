#!/usr/bin/env bash
# Runs a command the way the desktop tests need it: an Xvfb display, a private session bus and a
# home of its own, so that nothing reaches the real one (GTK's caches and settings included).
# Xvfb picks a free display itself (-displayfd): tests that start together never share one, as
# they can with `xvfb-run -a`.
set -u
for tool in dbus-run-session Xvfb; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
home=$(mktemp -d)
xvfb=
cleanup() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
# A GLib critical anywhere in a desktop test ends it there, so the next one fails a test.
export G_DEBUG=${G_DEBUG:+$G_DEBUG,}fatal-criticals
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
       XDG_RUNTIME_DIR=$home/run GSETTINGS_BACKEND=memory GTK_A11Y=none NO_AT_BRIDGE=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

# A display that names itself but does not answer (another X server took its number in a race
# over a stale lock) is given up for a fresh one; the old one keeps its number until then.
start_xvfb() {
  : >"$home/display"
  Xvfb -displayfd 3 -screen 0 1400x900x24 -nolisten tcp 3>"$home/display" 2>>"$home/xvfb.log" &
  xvfb=$!
  for _ in $(seq 1200); do [ -s "$home/display" ] && break; kill -0 "$xvfb" 2>/dev/null || break; sleep 0.05; done
  [ -s "$home/display" ] || return 1
  DISPLAY=:$(head -1 "$home/display")
  for _ in $(seq 100); do
    xdpyinfo -display "$DISPLAY" >/dev/null 2>&1 && return 0
    kill -0 "$xvfb" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}
for attempt in 1 2 3; do
  previous=$xvfb
  start_xvfb && ok=1 || ok=
  [ -n "$previous" ] && kill "$previous" 2>/dev/null && wait "$previous" 2>/dev/null
  [ -n "$ok" ] && break
  echo "display-run: display ${DISPLAY:-(none)} does not answer (attempt $attempt)" >&2
done
[ -n "$ok" ] || { cat "$home/xvfb.log"; echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY
# A guard against a hang only: loaded machines run these slowly. The timeout signals the test
# itself (and kills it if it holds on): signalled, dbus-run-session would leave it running.
dbus-run-session -- timeout --kill-after=10 590 "$@"
