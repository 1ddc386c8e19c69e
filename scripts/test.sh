#!/usr/bin/env bash
# Installs what is missing, checks the formatting, builds everything and runs every test: the whole
# suite in a normal build, then again under ASan + UBSan (the app and platform tests with two checks
# off that only Qt WebEngine and the system libraries trip, explained below).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"

# Formatting first: it needs no build and takes a second.
(cd "$root" && git ls-files -z -- '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror)
# The scripts among the resources (the preview's page scripts) need no build either: each must parse
# as a script of its own (node checks one file per run).
find "$root/resources" -name '*.js' -print0 | xargs -0 -r -n 1 node --check

"$root/scripts/configure.sh" build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNEL_WERROR=ON
"$root/scripts/headless.sh" ctest --test-dir "$root/build" --output-on-failure --parallel 4

"$root/scripts/configure.sh" build-asan -DCMAKE_BUILD_TYPE=Debug -DTARNEL_SANITIZE=ON -DTARNEL_WERROR=ON \
    -DTARNEL_BUILD_APP=ON
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure --parallel 4 -L core
# The app tests load Qt WebEngine (Chromium), which ASan sees but which is not built for it:
# - new_delete_type_mismatch=0: Chromium deletes some of its objects with a size other than the one
#   they were allocated with (every reported stack lies inside libQt6WebEngineCore). ASan has no
#   per-library suppression for this check, so it is off here; the core tests above keep it on.
# - detect_leaks=0: at exit Chromium, fontconfig and the GL and platform plugins (unloaded by then, so
#   their stacks carry no module name a suppression could match) leave allocations behind on purpose;
#   every app test would report them. Leak checking stays on for the core tests.
# Address errors (use after free, overflows) and every UBSan check stay on and stop the test.
ASAN_OPTIONS=detect_leaks=0:new_delete_type_mismatch=0 UBSAN_OPTIONS=print_stacktrace=1 \
    "$root/scripts/headless.sh" ctest --test-dir "$root/build-asan" --output-on-failure --parallel 4 -L app
