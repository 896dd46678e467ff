#!/usr/bin/env bash
# Runs a command (the test suite) with a throw-away sshd on 127.0.0.1 and stops it afterwards.
# The command finds the server in TEST_SSHD_HOST, TEST_SSHD_PORT, TEST_SSHD_USER and
# TEST_SSHD_PASSWORD. The server allows password and public-key logins of the test user and has
# the sftp subsystem, which starts in a fresh folder of that user's home for each run. Every run
# shares that user. A second user, TEST_SSHD_USER2 (same password), is for tests that reset the
# account's files: such a test holds flock on its home folder. Without root the command runs
# without these variables and the live tests skip with the reason.
#   bash scripts/test-sshd.sh ctest --output-on-failure
set -euo pipefail

user=brivane-test
user2=brivane-test2
# The test user's password, generated once and readable by root only.
state=/var/lib/brivane-test-sshd

if [ "$(id -u)" -ne 0 ]; then
  echo "test sshd: not running as root, so no test user and no sshd; the live SSH tests skip" >&2
  exec "$@"
fi
if [ ! -x /usr/sbin/sshd ]; then
  echo "test sshd: /usr/sbin/sshd is missing (bash scripts/setup.sh installs openssh-server)" >&2
  exit 1
fi

# Several worktrees may start their tests at once: the user and its password are made under a lock.
mkdir -p "$state"
chmod 700 "$state"
{
  flock 9
  created=no
  if ! id "$user" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$user"
    created=yes
  fi
  if ! id "$user2" >/dev/null 2>&1; then
    useradd --create-home --shell /bin/bash "$user2"
    created=yes
  fi
  if [ "$created" = yes ] || [ ! -s "$state/password" ]; then
    [ -s "$state/password" ] || (umask 077; head -c 18 /dev/urandom | od -An -tx1 | tr -d ' \n' >"$state/password")
    printf '%s:%s\n%s:%s\n' "$user" "$(cat "$state/password")" "$user2" "$(cat "$state/password")" | chpasswd
  fi
} 9>"$state/lock"

work=$(mktemp -d /tmp/brivane-sshd-XXXXXX)
# Every run of this server gets its own sftp starting folder inside the shared user's home, so
# the fixed folder names of the live SFTP test never meet another worktree's run.
home=$(getent passwd "$user" | cut -d: -f6)
sftp_start=$(mktemp -d "$home/.brivane-run-XXXXXX")
chown "$user:$user" "$sftp_start"
sshd_pid=
stop_sshd() {
  if [ -n "$sshd_pid" ]; then
    kill "$sshd_pid" 2>/dev/null || true
    wait "$sshd_pid" 2>/dev/null || true
  fi
  rm -rf "$work" "$sftp_start"
}
trap stop_sshd EXIT

ssh-keygen -q -t ed25519 -N '' -C brivane-test-host -f "$work/host_key"
mkdir -p /run/sshd  # sshd's privilege separation folder

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# Another program may take the port between the choice and sshd's bind: then try another.
for attempt in 1 2 3 4 5; do
  port=$(free_port)
  cat >"$work/sshd_config" <<EOF
Port $port
ListenAddress 127.0.0.1
HostKey $work/host_key
PidFile none
AllowUsers $user $user2
PermitRootLogin no
PasswordAuthentication yes
KbdInteractiveAuthentication no
PubkeyAuthentication yes
AuthorizedKeysFile .ssh/authorized_keys
UsePAM no
StrictModes yes
X11Forwarding no
PrintMotd no
Subsystem sftp internal-sftp -d $sftp_start
EOF
  : >"$work/sshd.log"
  /usr/sbin/sshd -D -e -f "$work/sshd_config" 2>>"$work/sshd.log" &
  sshd_pid=$!
  for _ in $(seq 1 100); do
    if grep -q "Server listening on 127.0.0.1 port $port" "$work/sshd.log"; then break 2; fi
    kill -0 "$sshd_pid" 2>/dev/null || break
    sleep 0.05
  done
  kill "$sshd_pid" 2>/dev/null || true
  wait "$sshd_pid" 2>/dev/null || true
  sshd_pid=
done
if [ -z "$sshd_pid" ]; then
  echo "test sshd: sshd did not start:" >&2
  cat "$work/sshd.log" >&2
  exit 1
fi

export TEST_SSHD_HOST=127.0.0.1 TEST_SSHD_PORT=$port TEST_SSHD_USER=$user TEST_SSHD_USER2=$user2
# The server's log (logins tried and refused), for tests that count what reached the server.
export TEST_SSHD_LOG=$work/sshd.log
TEST_SSHD_PASSWORD=$(cat "$state/password")
export TEST_SSHD_PASSWORD
echo "test sshd: $TEST_SSHD_USER@$TEST_SSHD_HOST port $TEST_SSHD_PORT" >&2
status=0
"$@" || status=$?
exit "$status"
