#!/usr/bin/env bash
# Starts the local stand-in service in the foreground (Ctrl+C or SIGTERM stops it).
#
#   bash server/serve.sh [--http-port 8080] [--soap-port 8002] [--data DIR]
#                        [--small] [--public-base URL] [--update-version TEXT]
#                        [--tls-cert FILE --tls-key FILE] [--request-log FILE]
#
# Builds aurelo-server in ${AURELO_BUILD_DIR:-build} when needed; the sample catalogue is
# created in the data folder (default .run/server-data) on the first start.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${AURELO_BUILD_DIR:-$root/build}
http_port=8080
soap_port=8002
data="$root/.run/server-data"
extra=()
while [ $# -gt 0 ]; do
  case "$1" in
    --http-port) http_port=$2; shift 2 ;;
    --soap-port) soap_port=$2; shift 2 ;;
    --data) data=$2; shift 2 ;;
    --public-base|--update-version|--tls-cert|--tls-key|--request-log) extra+=("$1" "$2"); shift 2 ;;
    --small) extra+=("$1"); shift ;;
    -h|--help) sed -n '2,9p' "$0"; exit 0 ;;
    *) echo "serve.sh: unknown option $1" >&2; exit 2 ;;
  esac
done

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if ! cmake --build "$build" --target aurelo-server -j"$(nproc)" >/dev/null; then
  echo "serve.sh: cannot build aurelo-server in $build (is the server area configured there?)" >&2
  exit 1
fi

mkdir -p "$data"
exec "$build/bin/aurelo-server" --http-port "$http_port" --soap-port "$soap_port" --data "$data" ${extra[@]+"${extra[@]}"}
