#!/usr/bin/env bash
# Memory of a running editor with its preview: the sum of the proportional set size (Pss, so pages shared
# between the processes count once) of the program and every process below it (the web engine's
# helpers), read from /proc/<pid>/smaps_rollup once the page has settled.
#   bench/scripts/preview-memory.sh DOCUMENT [SETTLE_SECONDS] -- PROGRAM [ARGS...]
# The program is started on a display of its own, with empty settings folders, with DOCUMENT as its last
# argument. Run it once for Tarnel and once for another editor with the same document to compare.
set -euo pipefail
doc=$(realpath "$1")
settle=${2:-15}
shift 2
[ "${1:-}" = "--" ] && shift
scratch=$(mktemp -d)
trap 'kill "$app" "$xvfb" 2>/dev/null || true; wait 2>/dev/null || true; rm -rf "$scratch"' EXIT
display=":$((200 + RANDOM % 500))"
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" \
    XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
dbus-run-session -- "$@" "$doc" >"$scratch/log" 2>&1 &
app=$!
sleep "$settle"
if [ -n "${PREVIEW_MEMORY_KEYS:-}" ]; then
    # Some editors start with their preview hidden: the keys that show it, then time to settle again.
    xdotool search --sync --onlyvisible --pid "$(pgrep -P "$app" -n || echo "$app")" --limit 1 windowactivate >/dev/null 2>&1 || true
    # shellcheck disable=SC2086
    xdotool key $PREVIEW_MEMORY_KEYS
    sleep "$settle"
fi
descendants() {
    echo "$1"
    for child in $(pgrep -P "$1"); do descendants "$child"; done
}
# Pss shares a page among every process that maps it, on the whole machine: other programs with the same
# libraries running at the time lower it, and so does Uss (a library page counts as private only while
# no other process maps it). Private_Dirty, the memory the program itself wrote, depends on neither:
# compare programs by it on a machine where other programs run.
total=0
private=0
dirty=0
rss=0
for pid in $(descendants "$app"); do
    [ -r "/proc/$pid/smaps_rollup" ] || continue
    # The session bus started for the program is not part of it.
    case $(cat "/proc/$pid/comm" 2>/dev/null) in dbus-*) continue ;; esac
    read -r p u d r < <(awk '/^Pss:/ {p = $2} /^Private_(Clean|Dirty):/ {u += $2} /^Private_Dirty:/ {d += $2}
        /^Rss:/ {r = $2} END {print p + 0, u + 0, d + 0, r + 0}' "/proc/$pid/smaps_rollup" 2>/dev/null ||
        echo 0 0 0 0)
    name=$( (tr '\0' ' ' <"/proc/$pid/cmdline" || true) 2>/dev/null | cut -c1-80)
    [ "$p" -gt 0 ] && printf 'Pss %7d KiB  Uss %7d KiB  Dirty %7d KiB  %s\n' "$p" "$u" "$d" "$name"
    total=$((total + p))
    private=$((private + u))
    dirty=$((dirty + d))
    rss=$((rss + r))
done
[ "$total" -gt 0 ] || tail -5 "$scratch/log"
printf 'total Pss: %d KiB (%.1f MiB)  Uss: %d KiB (%.1f MiB)  Private_Dirty: %d KiB (%.1f MiB)  Rss: %d KiB\n' \
    "$total" "$(echo "$total / 1024" | bc -l)" "$private" "$(echo "$private / 1024" | bc -l)" "$dirty" \
    "$(echo "$dirty / 1024" | bc -l)" "$rss"
