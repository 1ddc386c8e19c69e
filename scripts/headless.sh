#!/usr/bin/env bash
# Runs a command with a display, a session bus and an unlocked secret service, starting
# Xvfb, D-Bus and gnome-keyring when the environment has none of its own.
set -euo pipefail
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1920x1080x24" "$0" "$@"
fi
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${TARNEL_IN_DBUS_SESSION:-}" ]; then
    export TARNEL_IN_DBUS_SESSION=1
    exec dbus-run-session -- "$0" "$@"
fi
if [ -n "${TARNEL_IN_DBUS_SESSION:-}" ] && [ -z "${TARNEL_KEYRING_STARTED:-}" ]; then
    export TARNEL_KEYRING_STARTED=1
    # A throwaway keyring for the test session only, unlocked with a throwaway password.
    export XDG_DATA_HOME=${XDG_DATA_HOME:-$(mktemp -d)}
    eval "$(printf 'tarnel-test\n' | gnome-keyring-daemon --unlock --components=secrets 2>/dev/null)" || true
    eval "$(gnome-keyring-daemon --start --components=secrets 2>/dev/null)" || true
fi
exec "$@"
