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
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    # Folders of this session only: the throwaway login keyring lives in them, and the daemon's control
    # socket under XDG_RUNTIME_DIR is how a second start finds the first instead of racing it for the bus
    # name with a keyring it cannot unlock. The user's own folders and keyring are never touched.
    export XDG_RUNTIME_DIR="$scratch/runtime" XDG_DATA_HOME="$scratch/data"
    mkdir -m 700 "$XDG_RUNTIME_DIR" "$XDG_DATA_HOME"
    # Creates the login keyring with a throwaway password and leaves it unlocked.
    printf 'tarnel-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    # Until the daemon owns the name, a client would have D-Bus start another, locked one.
    for _ in $(seq 50); do
        if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true'; then
            break
        fi
        sleep 0.1
    done
    status=0
    "$@" || status=$?
    exit "$status"
fi
exec "$@"
