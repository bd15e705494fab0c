#!/bin/sh
# Runs one test case against a real secret service: a private session bus (dbus-run-session)
# with GNOME Keyring's secrets component, its login keyring made and unlocked with a throw-away
# password in a temporary home. Listing the cases needs neither.
# Usage: run_with_keyring.sh PROGRAM [ARGS...]
case " $* " in
  *" --gtest_list_tests "*) exec "$@" ;;
esac

home=$(mktemp -d) || exit 1
trap 'rm -rf "$home"' EXIT
trap 'exit 1' INT TERM
mkdir -m 700 "$home/run"
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$home/run" XDG_CONFIG_HOME="$home/config"
# The cases fail instead of skipping when this is set and no service answers.
export STRATA_TEST_SECRET_SERVICE=1

dbus-run-session -- sh -c '
  printf "%s" "throw-away" | gnome-keyring-daemon --foreground --unlock --components=secrets \
    >/dev/null 2>&1 &
  keyring=$!
  tries=0
  until dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
      grep -q "boolean true"; do
    tries=$((tries + 1))
    if [ $tries -ge 100 ] || ! kill -0 $keyring 2>/dev/null; then
      echo "run_with_keyring: the secret service did not start" >&2
      break
    fi
    sleep 0.05
  done
  "$@"
  status=$?
  kill $keyring 2>/dev/null
  wait $keyring 2>/dev/null
  exit $status' sh "$@"
