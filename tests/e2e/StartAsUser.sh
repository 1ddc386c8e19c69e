#!/usr/bin/env bash
# Starts the real application the way a user does and drives it only through the X server: key
# events (xdotool), the window list and screenshots, and reads the open panel's buttons through the
# accessibility bus as a screen reader does. Usage: StartAsUser.sh <tarnel binary>.
# Needs a display without a window manager of its own (scripts/headless.sh gives one).
# TARNEL_E2E_RHI=opengl runs the application on the OpenGL scene graph.
set -euo pipefail
tarnel=$(readlink -f "$1")
here=$(cd "$(dirname "$0")" && pwd)
unset QT_QUICK_BACKEND QSG_RHI_BACKEND
# The OpenGL path a GPU desktop takes, forced the way a user would force it.
if [ -n "${TARNEL_E2E_RHI:-}" ]; then export QSG_RHI_BACKEND=$TARNEL_E2E_RHI; fi
# The application speaks the user's language (Qt reads the variable itself; the system need not have
# the locale installed); the tools here run in a UTF-8 locale that always exists.
export LC_ALL=C.UTF-8
app() { exec env -u LC_ALL LANG=zh_CN.UTF-8 LC_CTYPE=C.UTF-8 "$tarnel" "$@"; }

work=$(mktemp -d)
pids=()
cleanup() {
    [ -n "${TARNEL_E2E_KEEP:-}" ] && cat "$work"/*.log >&2
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT
# The started application sees only folders of this run.
export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data XDG_CACHE_HOME=$work/cache \
    XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$work/docs"
mkdir -m 700 "$XDG_RUNTIME_DIR"

fail() {
    echo "FAIL: $*" >&2
    import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "${TARNEL_E2E_SHOTS:-/tmp}/e2e-failure-$$.png" || true
    exit 1
}
now_ms() { date +%s%3N; }
# Polls a command (a bounded wait on the X server or a file) until it succeeds or `ms` pass.
wait_for() {
    local ms=$1 start
    shift
    start=$(now_ms)
    until "$@"; do
        (($(now_ms) - start < ms)) || return 1
        sleep 0.05
    done
}
tarnel_windows() { xdotool search --onlyvisible --name 'Tarnel$' 2>/dev/null || true; }
title_is() { [ "$(xdotool getwindowname "$wid" 2>/dev/null)" = "$1" ]; }
some_window() { [ -n "$(tarnel_windows)" ]; }
one_window_still() { [ "$(tarnel_windows)" = "$wid" ]; }
# Dark (text) pixels of the screen over the preview pane: the right half below the tab strip.
preview_ink() {
    import -window root -crop 560x560+"$((wx + 700))"+"$((wy + 120))" +repage "$work/pane.png" 2>/dev/null &&
        convert "$work/pane.png" -colorspace Gray -threshold 40% -format '%[fx:int(w*h*(1-mean))]' info:
}
preview_has_text() { [ "$(preview_ink || echo 0)" -gt 200 ]; }

# A document with a byte-order mark and CRLF line ends, and a second one.
printf '\xef\xbb\xbf# 标题 Heading\r\n\r\n正文 body text\r\n\r\n- one\r\n- two\r\n' >"$work/docs/a.md"
cp "$work/docs/a.md" "$work/a.original"
printf 'b document\n' >"$work/docs/b.md"

# Accessibility on, as for a screen reader: its bus runs before the application starts.
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null ||
    fail "no accessibility bus"

cd "$work/docs"
app a.md >"$work/first.log" 2>&1 &
first=$!
pids+=("$first")
wait_for 30000 some_window || fail "no window within 30 s"
wid=$(tarnel_windows)
# Typed the moment the window is there, without a click.
xdotool type --delay 30 'Hi '
shown=$(now_ms)
eval "$(xdotool getwindowgeometry --shell "$wid")"
wx=$X wy=$Y
[ "$(echo "$wid" | wc -w)" -eq 1 ] || fail "more than one window: $wid"

wait_for 5000 title_is 'a.md · 已编辑 — Tarnel' || fail "typing did not reach a.md: '$(xdotool getwindowname "$wid")'"
wait_for $((5000 - ($(now_ms) - shown))) preview_has_text || fail "the preview showed no text within 5 s ($(preview_ink) dark pixels)"
one_window_still || fail "the window was replaced or another appeared: $(tarnel_windows) instead of $wid"

# Saving writes the typed text at the caret, right after the byte-order mark; every other byte stays.
xdotool key ctrl+s
wait_for 5000 title_is 'a.md — Tarnel' || fail "Ctrl+S did not save: '$(xdotool getwindowname "$wid")'"
{ printf '\xef\xbb\xbf'; printf 'Hi '; tail -c +4 "$work/a.original"; } >"$work/a.expected"
cmp "$work/a.expected" "$work/docs/a.md" || fail "saved bytes differ: $(od -c "$work/docs/a.md" | head -3)"

# The open panel speaks Chinese; once it is closed, keys go to the editor again without a click.
panel_titles() { for w in $(xdotool search --onlyvisible --name '.' 2>/dev/null); do [ "$w" = "$wid" ] || xdotool getwindowname "$w"; done; }
panel_open() { panel_titles | grep -qx '打开'; }
panel_closed() { ! panel_open; }
xdotool key ctrl+o
wait_for 5000 panel_open || fail "Ctrl+O showed no panel titled 打开: $(panel_titles | tr '\n' ' ')"
# Its buttons as a screen reader reads them (Qt's Chinese labels carry the access key: "打开(O)").
buttons_read() {
    buttons=$(/usr/bin/python3 "$here/PanelButtons.py" "$first" 2>/dev/null || true)
    grep -Eqx '打开(\(O\))?' <<<"$buttons" && grep -qx '取消' <<<"$buttons"
}
wait_for 5000 buttons_read || fail "the open panel's buttons are not 打开 and 取消: $(tr '\n' ' ' <<<"$buttons")"
# The panel is on screen a moment before Qt gives it the keyboard (without a window manager it focuses
# a window once it hears that it was mapped); a key sent in between would reach the blocked main window.
panel_focused() { [ "$(xdotool getwindowname "$(xdotool getwindowfocus)" 2>/dev/null)" = '打开' ]; }
wait_for 5000 panel_focused || fail "the open panel never took the keyboard"
xdotool key Escape
wait_for 5000 panel_closed || fail "Escape did not close the open panel"
xdotool type --delay 30 'Z'
wait_for 5000 title_is 'a.md · 已编辑 — Tarnel' || fail "keys after the open panel were lost"
xdotool key BackSpace
wait_for 5000 title_is 'a.md — Tarnel' || fail "Backspace after the open panel did not reach the editor"

# A second start hands its file to the first window and ends.
second_started=$(now_ms)
timeout 10 env -u LC_ALL LANG=zh_CN.UTF-8 LC_CTYPE=C.UTF-8 "$tarnel" b.md >"$work/second.log" 2>&1 || fail "the second start did not end cleanly ($?)"
echo "second start ended after $(($(now_ms) - second_started)) ms"
wait_for 5000 title_is 'b.md — Tarnel' || fail "b.md did not open in the first window: '$(xdotool getwindowname "$wid")'"
one_window_still || fail "a second window: $(tarnel_windows)"

# Keys still reach the editor after the hand-over.
xdotool type --delay 30 'ok'
wait_for 5000 title_is 'b.md · 已编辑 — Tarnel' || fail "keys after the hand-over were lost"
xdotool key ctrl+z
wait_for 5000 title_is 'b.md — Tarnel' || fail "undo did not reach the editor"

xdotool key ctrl+q
wait_for 10000 bash -c "! kill -0 $first 2>/dev/null" || fail "Ctrl+Q did not end the application"
wait "$first" || fail "the application ended with status $?"
echo "PASS"
