#!/usr/bin/env bash
# Runs one test program in a fresh temporary directory that serves as current directory,
# HOME and XDG folders, and removes it afterwards.
set -u
tmp=$(mktemp -d "${TMPDIR:-/tmp}/aurelo-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/home" "$tmp/config" "$tmp/data" "$tmp/cache" "$tmp/runtime" "$tmp/cwd"
chmod 700 "$tmp/runtime"
export HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/config" XDG_DATA_HOME="$tmp/data" \
       XDG_CACHE_HOME="$tmp/cache" XDG_RUNTIME_DIR="$tmp/runtime" XDG_DESKTOP_DIR="$tmp/home/Desktop"
cd "$tmp/cwd" || exit 1
"$@"
