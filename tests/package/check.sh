#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made:
#  - its file list and Depends;
#  - the desktop entry (desktop-file-validate) and AppStream metainfo (appstreamcli);
#  - the unpacked player, started under Xvfb with a private HOME against the stand-in with an
#    album link: it works in $XDG_DATA_HOME/aurelo (the records and downloads), covers land in
#    $XDG_CACHE_HOME/aurelo, nothing is written beside the executable or registered per user,
#    no updater is started.
#
#   bash tests/package/check.sh dist/aurelo-player_<version>_amd64.deb
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
deb=$(readlink -f "$1")
app_id=net.aurelo.Player
work=$(mktemp -d)
server_pid=""
player_pid=""
cleanup() {
  [ -z "$player_pid" ] || kill "$player_pid" 2>/dev/null || true
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "package check: $*" >&2; exit 1; }

echo "package check: contents"
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for f in ./usr/bin/aurelo-player ./usr/share/applications/$app_id.desktop \
         ./usr/share/metainfo/$app_id.metainfo.xml ./usr/share/icons/hicolor/scalable/apps/$app_id.svg \
         ./usr/share/icons/hicolor/256x256/apps/$app_id.png ./usr/share/aurelo/skin/2.png; do
  grep -qx "$f" <<<"$contents" || fail "missing $f"
done
! grep -q 'Update$' <<<"$contents" || fail "the package carries the updater"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libvlc-bin vlc-plugin-base libvlc5 libqt6widgets6 libqt6network6 qt6-qpa-plugins; do
  grep -q "\b$d\b" <<<"$depends" || fail "Depends lacks $d: $depends"
done
[ "$(basename "$deb")" = "aurelo-player_$(dpkg-deb -f "$deb" Version)_amd64.deb" ] || fail "file name $(basename "$deb")"

echo "package check: desktop entry and metainfo"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/$app_id.desktop"
appstreamcli validate --no-net --pedantic "$work/root/usr/share/metainfo/$app_id.metainfo.xml" ||
  appstreamcli validate --no-net "$work/root/usr/share/metainfo/$app_id.metainfo.xml"
grep -qx 'MimeType=x-scheme-handler/aurelo;' "$work/root/usr/share/applications/$app_id.desktop" ||
  fail "the desktop entry does not handle aurelo://"

echo "package check: the unpacked player"
"$work/root/usr/bin/aurelo-player" --version | grep -q '^Aurelo听书 v' || fail "--version"
server="$root/server/serve.sh"
bash "$server" --http-port 0 --soap-port 0 --small --data "$work/server-data" >"$work/server.log" 2>&1 &
server_pid=$!
for _ in $(seq 1 600); do
  grep -q '^aurelo-server ready' "$work/server.log" && break
  kill -0 "$server_pid" 2>/dev/null || fail "the stand-in did not start: $(cat "$work/server.log")"
  sleep 0.2
done
http=$(sed -n 's/^aurelo-server ready http=\([0-9]*\) soap=\([0-9]*\).*/\1/p' "$work/server.log")
soap=$(sed -n 's/^aurelo-server ready http=\([0-9]*\) soap=\([0-9]*\).*/\2/p' "$work/server.log")
[ -n "$http" ] || fail "no port from the stand-in"

before=$(cd "$work/root" && find . | sort)
mkdir -p "$work/home"
(
  cd /
  exec env -i PATH="$PATH" HOME="$work/home" LANG=C.UTF-8 \
    AURELO_SITE_BASE="http://127.0.0.1:$http" AURELO_ACCOUNT_BASE="http://127.0.0.1:$http" \
    AURELO_CATALOGUE_URL="http://127.0.0.1:$soap/AureloServiceAndroid.asmx" \
    AURELO_VLC_ARGS=--aout=adummy AURELO_MESSAGEBOX_ANSWER=ok QT_LOGGING_RULES="aurelo.shell.info=true" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$work/root/usr/bin/aurelo-player" aurelo://3/
) >"$work/player.log" 2>&1 &
player_pid=$!
history="$work/home/.local/share/aurelo/ZRRecord/history"
for _ in $(seq 1 300); do
  [ -s "$history" ] && break
  kill -0 "$player_pid" 2>/dev/null || fail "the player ended: $(tail -n 20 "$work/player.log")"
  sleep 0.2
done
[ -s "$history" ] || fail "no history under XDG_DATA_HOME/aurelo: $(tail -n 20 "$work/player.log")"
# Records and downloads are kept relative to the player's working folder.
pid=$(pgrep -f "^$work/root/usr/bin/aurelo-player" | head -n1)
[ "$(readlink "/proc/$pid/cwd")" = "$work/home/.local/share/aurelo" ] ||
  fail "the player works in $(readlink "/proc/$pid/cwd")"
kill -TERM "$pid" || true
wait "$player_pid" 2>/dev/null || true
player_pid=""

[ ! -e "$work/home/.local/share/aurelo/SongImage" ] || fail "covers written under the data folder"
[ -d "$work/home/.cache/aurelo/SongImage" ] || fail "no cover cache under XDG_CACHE_HOME/aurelo"
after=$(cd "$work/root" && find . | sort)
[ "$before" = "$after" ] || fail "written beside the program: $(diff <(echo "$before") <(echo "$after") | head)"
[ ! -e "$work/home/.config/aurelo/url-scheme.ini" ] || fail "per-user scheme registration written"
[ ! -e "$work/home/.local/share/applications/aurelo-player.desktop" ] || fail "per-user desktop entry written"
! grep -q 'Update' "$work/player.log" || fail "an updater was started"
echo "package check: passed"
