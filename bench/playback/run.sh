#!/bin/sh
# Runs the playback benchmark from a build folder (default: build-playback).
# Usage: bench/playback/run.sh [build-folder [runs]]
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build-playback}" && pwd)
[ $# -gt 0 ] && shift
cmake --build "$build" --target bench_playback -j2 >/dev/null
cd "$(mktemp -d)"
QT_QPA_PLATFORM=offscreen AURELO_VLC_ARGS="--aout=adummy --quiet" exec "$build/bin/bench_playback" "$@"
