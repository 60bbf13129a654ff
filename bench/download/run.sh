#!/bin/sh
# Runs the download benchmark from a build folder (default: build).
# Usage: bench/download/run.sh [build-folder [megabytes]]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
[ $# -gt 0 ] && shift
cmake --build "$build" --target bench_download -j2 >/dev/null
cd "$(mktemp -d)"
trap 'rm -rf "$PWD"' EXIT
QT_QPA_PLATFORM=offscreen "$build/bin/bench_download" "$@"
