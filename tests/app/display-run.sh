#!/usr/bin/env bash
# Runs a command the way the desktop tests need it: a private session bus, an Xvfb display and a
# home of its own, so that nothing reaches the real one (GTK's caches and settings included).
set -u
for tool in dbus-run-session xvfb-run; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache \
       XDG_RUNTIME_DIR=$home/run GSETTINGS_BACKEND=memory GTK_A11Y=none NO_AT_BRIDGE=1
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
timeout 170 dbus-run-session -- xvfb-run -a -s "-screen 0 1400x900x24" "$@"
