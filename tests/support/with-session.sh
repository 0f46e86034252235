#!/usr/bin/env bash
# Runs one desktop test binary in a session of its own: a private D-Bus bus, a
# throwaway HOME and a gnome-keyring whose login keyring is unlocked. The display
# comes from the caller (`make test` runs everything under xvfb-run).
#
# With ZINDLE_SESSION_HOME set, the session uses that HOME (and its XDG folders and
# keyrings) instead and leaves it in place: a second session of the same user, as
# when one home folder is shared by two logins.
set -euo pipefail
[[ $# -ge 1 ]] || { echo "usage: with-session.sh PROGRAM [ARGS...]" >&2; exit 2; }

inner() {
  local home runtime
  if [[ -n "${ZINDLE_SESSION_HOME:-}" ]]; then
    home=$ZINDLE_SESSION_HOME
    runtime=$(mktemp -d "${TMPDIR:-/tmp}/zindle-run-XXXXXX")
  else
    home=$(mktemp -d "${TMPDIR:-/tmp}/zindle-home-XXXXXX")
    runtime=$home/run
  fi
  export HOME=$home
  export XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache
  export XDG_RUNTIME_DIR=$runtime
  mkdir -p -m 700 "$XDG_RUNTIME_DIR"
  local keyring_env
  keyring_env=$(printf 'zindle-test' | gnome-keyring-daemon --unlock --components=secrets)
  eval "$keyring_env"
  # The daemon takes its bus name only after --unlock has returned; a request before
  # that would have the bus start a second daemon, whose login keyring is locked.
  local tries=0 owned
  until owned=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus \
      /org/freedesktop/DBus org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets \
      2>/dev/null) && [[ $owned == *"boolean true"* ]]; do
    if ((++tries > 100)); then
      echo "with-session.sh: the keyring never took its bus name" >&2
      return 1
    fi
    sleep 0.1
  done
  export ZINDLE_TEST_KEYRING_PASSWORD=zindle-test
  local rc=0
  "$@" || rc=$?
  # A web process that outlives the test may still be writing its shader cache;
  # the throwaway HOME is then left behind rather than failing the test.
  if [[ -n "${ZINDLE_SESSION_HOME:-}" ]]; then
    rm -rf "$runtime" 2>/dev/null || true
  else
    rm -rf "$home" 2>/dev/null || rm -rf "$home" 2>/dev/null || true
  fi
  return $rc
}

if [[ "${ZINDLE_SESSION_INNER:-}" == 1 ]]; then
  inner "$@"
else
  ZINDLE_SESSION_INNER=1 exec dbus-run-session -- "$0" "$@"
fi
