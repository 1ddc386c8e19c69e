#!/usr/bin/env bash
# Configures and builds one build folder: scripts/configure.sh <folder> [extra cmake options...]
# TARNEL_JOBS limits the parallel compile jobs (default: every core).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1
shift
cmake -S "$root" -B "$root/$dir" -G Ninja "$@" >/dev/null
cmake --build "$root/$dir" --parallel "${TARNEL_JOBS:-$(nproc)}"
