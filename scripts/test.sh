#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test.
#
#   scripts/test.sh              normal build (build/), whole suite
#   scripts/test.sh --sanitize   clang build with AddressSanitizer and UndefinedBehaviorSanitizer
#                                (build-sanitize/, fuzz targets with libFuzzer), whole suite
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=0
for arg in "$@"; do
  case "$arg" in
    --sanitize) sanitize=1 ;;
    *) echo "usage: $0 [--sanitize]" >&2; exit 2 ;;
  esac
done
bash "$root/scripts/install-deps.sh"

if [ "$sanitize" = 0 ]; then
  bash "$root/scripts/build.sh"
  build=${AURELO_BUILD_DIR:-$root/build}
  cd "$build"
  ctest --output-on-failure -j2 --timeout 600
  exit 0
fi

build=${AURELO_SANITIZE_BUILD_DIR:-$root/build-sanitize}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DAURELO_SANITIZE=ON -DAURELO_FUZZ=ON "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
# Every finding ends the program with an error. libvlc unloads its plugins at exit, and
# memory they still reach would then be reported as leaks without a frame to name: the
# plugins are kept loaded (libaurelo_keep_plugins.so, libvlc's plugin folder only).
# tests/sanitize/lsan.supp is the place for memory a system library keeps for good.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitize/lsan.supp:print_suppressions=0"
export LD_PRELOAD="$build/tests/sanitize/libaurelo_keep_plugins.so${LD_PRELOAD:+:$LD_PRELOAD}"
cd "$build"
# LeakSanitizer's own tracer, stopping every thread at exit to look for leaks, now and then
# dies of a segmentation fault ("Tracer caught signal 11") after all of a test's cases passed
# (seen about once in twenty runs of the media-controls test); such a test runs once more.
# A finding that repeats fails both runs.
ctest --output-on-failure -j2 --timeout 1200 --repeat until-pass:2
