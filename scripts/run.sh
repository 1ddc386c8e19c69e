#!/usr/bin/env bash
# Installs what is missing, builds Tarnel and starts it. The release build has a folder of its own
# (build-run), so switching between running and testing (build/) never rebuilds everything.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/configure.sh" build-run -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF
exec "$root/build-run/bin/tarnel" "$@"
