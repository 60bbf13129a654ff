#!/usr/bin/env bash
# Builds the Debian package dist/aurelo-player_<version>_amd64.deb: the player built for
# installation (records and downloads in the user's XDG folders, no updater), its desktop
# entry, AppStream metainfo, icons and skin. Installs what it needs first.
#
#   scripts/package.sh            build the package
#   scripts/package.sh --check    build it, then check it (tests/package/check.sh)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=0
for arg in "$@"; do
  case "$arg" in
    --check) check=1 ;;
    *) echo "usage: $0 [--check]" >&2; exit 2 ;;
  esac
done
bash "$root/scripts/install-deps.sh"

build=${AURELO_PACKAGE_BUILD_DIR:-$root/build-package}
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAURELO_PACKAGED=ON \
  -DAURELO_AREAS=app -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"$(nproc)"
rm -f "$root"/dist/aurelo-player_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$root"/dist/aurelo-player_*_amd64.deb)
echo "$deb"
if [ "$check" = 1 ]; then
  bash "$root/tests/package/check.sh" "$deb"
fi
