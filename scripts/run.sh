#!/usr/bin/env bash
# Installs what is missing, builds Tarnel and starts it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/configure.sh" build -DCMAKE_BUILD_TYPE=Release -DTARNEL_BUILD_TESTS=OFF
exec "$root/build/bin/tarnel" "$@"
