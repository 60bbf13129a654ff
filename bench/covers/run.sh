#!/bin/sh
# Runs the cover benchmark against a fresh local stand-in service on loopback.
# Usage: bench/covers/run.sh [build-folder]   (default: build)
# Ports: BENCH_HTTP_PORT (18180) and BENCH_SOAP_PORT (18102).
set -eu
here=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$here/build}
http=${BENCH_HTTP_PORT:-18180}
soap=${BENCH_SOAP_PORT:-18102}
cmake --build "$build" --target bench_covers aurelo-server -j2 >/dev/null
work=$(mktemp -d)
"$build/bin/aurelo-server" --http-port "$http" --soap-port "$soap" --data "$work/data" --small >"$work/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 1 100); do
  curl -s -o /dev/null "http://127.0.0.1:$http/ggpic/ad.txt" && break
  sleep 0.1
done
cd "$work"
AURELO_SITE_BASE="http://127.0.0.1:$http" \
AURELO_CATALOGUE_URL="http://127.0.0.1:$soap/AureloServiceAndroid.asmx" \
QT_QPA_PLATFORM=offscreen "$build/bin/bench_covers"
