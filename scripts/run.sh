#!/usr/bin/env bash
# Builds the player and runs it against the local stand-in service with its sample catalogue.
#
#   bash scripts/run.sh [aurelo://<album id>/]
#   bash scripts/run.sh --tour
#   bash scripts/run.sh --tls [aurelo://<album id>/]
#
# Installs the Debian packages, builds everything (build/ or $AURELO_BUILD_DIR), starts the
# stand-in service in the background, lays out an installation folder in .run/install
# (AureloPlayer, Update, skin/2.png, zhost) and starts the player there the usual way: a plain
# start hands over to the updater, which starts the player with "ok".
# With a display the player stays until you close it. Without one it runs under Xvfb, a
# screenshot is saved and its path printed, and the player is ended.
# With a link, the link is then handed to the running player the way a browser would (a second
# start that forwards it), so that the album's first chapter plays.
# With --tour, a guided tour walks a listener's journey through the player's window under Xvfb
# (catalogue, a category, a book's page, playing, the user tab after signing in as demo, the
# download tab, the local files list, then "offline": the stand-in stopped and the player
# started again, and "back online": the stand-in started again) in a fresh installation folder,
# saves a screenshot per step in .run/tour-<time>/ and prints their paths. The tour runs the
# stand-in itself, so that it can stop and start it.
# With --tls, a throw-away certificate authority and a certificate for 127.0.0.1 are made in
# .run/tls with the openssl command, the stand-in serves both ports over TLS with them, and
# the player (and its updater) use https:// hosts and trust that authority (AURELO_CA_FILE).
# Ports: AURELO_HTTP_PORT (8080) and AURELO_SOAP_PORT (8002).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
run="$root/.run"
install="$run/install"
tls=""
if [ "${1:-}" = "--tls" ]; then
  tls=1
  shift
fi
link=${1:-}
[ "$link" != "--inside-xvfb" ] || link=${2:-}
http_port=${AURELO_HTTP_PORT:-8080}
soap_port=${AURELO_SOAP_PORT:-8002}
export AURELO_BUILD_DIR=${AURELO_BUILD_DIR:-$root/build}
bin="$AURELO_BUILD_DIR/bin"

# The player, once started by the updater (or directly), is found by its executable's path.
player_pid() {
  local pid
  for pid in $(pgrep -x AureloPlayer || true); do
    if [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" = "$install/AureloPlayer" ]; then
      echo "$pid"
      return 0
    fi
  done
}

# The player registered for aurelo:// by an earlier start (its folder is where a plain start goes).
registered_player() {
  local ini="${XDG_CONFIG_HOME:-$HOME/.config}/aurelo/url-scheme.ini"
  [ -f "$ini" ] || return 0
  sed -n '/^\[DefaultIcon\]/,/^\[/s/^\.=//p' "$ini" | head -n1
}

# Starts the player in the installation folder and waits until its window is up.
start_player() {
  : > "$run/player.log"
  local registered
  registered=$(registered_player)
  if [ -x "$install/Update" ] && [ -n "$registered" ] && [ "$registered" != "$install/AureloPlayer" ] &&
     [ -e "$registered" ]; then
    # A plain start would go to the other registered installation: hand over here directly.
    echo "run.sh: aurelo:// is registered to $registered; starting this installation's updater" >&2
    (cd "$install" && ./Update v1.07 >>"$run/player.log" 2>&1)
  elif [ -x "$install/Update" ]; then
    (cd "$install" && ./AureloPlayer >>"$run/player.log" 2>&1)
  else
    echo "run.sh: no updater built; starting the player with \"ok\"" >&2
    (cd "$install" && exec ./AureloPlayer ok >>"$run/player.log" 2>&1) &
  fi
  for _ in $(seq 1 300); do
    grep -q "aurelo.shell: ready" "$run/player.log" && return 0
    sleep 0.2
  done
  echo "run.sh: the player did not come up; see $run/player.log" >&2
  return 1
}

# Hands the link to the running player as a second start would, and lets the chapter start.
open_link() {
  [ -n "$link" ] || return 0
  (cd "$install" && ./AureloPlayer "$link" >>"$run/player.log" 2>&1)
  sleep 4
}

wait_for_player_exit() {
  local pid
  pid=$(player_pid)
  [ -n "$pid" ] || return 0
  while kill -0 "$pid" 2>/dev/null; do sleep 1; done
}

if [ "${1:-}" = "--inside-xvfb" ]; then
  shot="$run/screenshot-$(date +%Y%m%d-%H%M%S).png"
  start_player
  open_link
  sleep 3 # let the window paint
  import -window root "$shot"
  pid=$(player_pid)
  [ -z "$pid" ] || kill -TERM "$pid" # the player ends its event loop in order
  echo "run.sh: screenshot saved to $shot"
  exit 0
fi

bash "$root/scripts/install-deps.sh"
bash "$root/scripts/build.sh"

mkdir -p "$run"
server_pid=""
stop_server() { [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true; }
trap stop_server EXIT

scheme=http
tls_args=()
if [ -n "$tls" ]; then
  # A throw-away authority and a certificate for 127.0.0.1 (IP address in the name list).
  ca="$run/tls"
  rm -rf "$ca"
  mkdir -p "$ca"
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$ca/ca.key" -out "$ca/ca.pem" -days 7 \
    -subj "/CN=Aurelo local authority" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -keyout "$ca/server.key" -out "$ca/server.csr" \
    -subj "/CN=127.0.0.1" 2>/dev/null
  printf 'subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' >"$ca/server.ext"
  openssl x509 -req -in "$ca/server.csr" -CA "$ca/ca.pem" -CAkey "$ca/ca.key" -CAcreateserial \
    -out "$ca/server.pem" -days 7 -extfile "$ca/server.ext" 2>/dev/null
  tls_args=(--tls-cert "$ca/server.pem" --tls-key "$ca/server.key")
  scheme=https
  export AURELO_CA_FILE="$ca/ca.pem"
fi

if [ -f "$root/server/serve.sh" ]; then
  : > "$run/server.log"
  bash "$root/server/serve.sh" --http-port "$http_port" --soap-port "$soap_port" \
    --data "$run/server-data" ${tls_args[@]+"${tls_args[@]}"} >"$run/server.log" 2>&1 &
  server_pid=$!
  echo "run.sh: starting the stand-in service (first start generates the sample catalogue)..."
  until grep -q "^aurelo-server ready" "$run/server.log"; do
    if ! kill -0 "$server_pid" 2>/dev/null; then
      echo "run.sh: the stand-in service did not start; see $run/server.log" >&2
      server_pid=""
      break
    fi
    sleep 0.5
  done
else
  echo "run.sh: warning: server/serve.sh not found; running without the stand-in service" >&2
fi

export AURELO_SITE_BASE="$scheme://127.0.0.1:$http_port"
export AURELO_ACCOUNT_BASE="$scheme://127.0.0.1:$http_port"
export AURELO_CATALOGUE_URL="$scheme://127.0.0.1:$soap_port/AureloServiceAndroid.asmx"
export QT_LOGGING_RULES="aurelo.shell.info=true"

if [ -n "$(player_pid)" ]; then
  echo "run.sh: a player from $install is already running; close it first" >&2
  exit 1
fi
mkdir -p "$install/skin"
cp "$bin/AureloPlayer" "$install/"
if [ -x "$bin/Update" ]; then cp "$bin/Update" "$install/"; else rm -f "$install/Update"; fi
cp "$bin/skin/2.png" "$install/skin/"
printf '%s' "$scheme://127.0.0.1:$http_port/update/" > "$install/zhost"

if [ "$link" = "--tour" ]; then
  tour="$run/tour-$(date +%Y%m%d-%H%M%S)"
  rm -rf "$run/tour-install"
  mkdir -p "$run/tour-install/skin" "$tour"
  cp "$bin/skin/2.png" "$run/tour-install/skin/"
  # The tour starts the stand-in on the same ports and data itself.
  stop_server
  [ -z "$server_pid" ] || wait "$server_pid" 2>/dev/null || true
  server_pid=""
  (cd "$run/tour-install" && AURELO_VLC_ARGS="--aout=adummy --quiet" \
    xvfb-run -a -s "-screen 0 1024x768x24" "$bin/aurelo-tour" "$tour" \
      "$bin/aurelo-server" --http-port "$http_port" --soap-port "$soap_port" --data "$run/server-data" \
      2>"$run/tour.log")
  echo "run.sh: tour screenshots in $tour (log: $run/tour.log)"
elif [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # Unattended: every message box answers at once and logs itself to the player's log.
  export AURELO_MESSAGEBOX_ANSWER=ok
  xvfb-run -a -s "-screen 0 1024x768x24" bash "$0" --inside-xvfb "$link"
else
  start_player
  open_link
  echo "run.sh: the player is running; close it to stop the stand-in service"
  wait_for_player_exit
fi
