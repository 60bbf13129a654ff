#!/bin/sh
# Runs the content-services benchmark from a build folder (default: build-services).
# Usage: bench/services/run.sh [build-folder [catalogue-endpoint]]
# With an endpoint (e.g. http://127.0.0.1:8002/AureloServiceAndroid.asmx of a running local
# stand-in service) the calls go there instead of to the benchmark's own responder.
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build-services}
[ $# -gt 0 ] && shift
cmake --build "$build" --target bench_services -j2 >/dev/null
cd "$(mktemp -d)"
QT_QPA_PLATFORM=offscreen exec "$build/bin/bench_services" "$@"
