#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the whole suite in a
# normal build, then the core tests and the renderer fuzzer again under ASan + UBSan.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

"$root/scripts/configure.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo
"$root/scripts/headless.sh" ctest --test-dir "$root/build" --output-on-failure --parallel 4

"$root/scripts/configure.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON -DTARNEL_BUILD_APP=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure --parallel 4 -L core
