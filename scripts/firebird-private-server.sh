#!/usr/bin/env bash
# A private Firebird 3 server on loopback with its own root, port, security database and
# SYSDBA password, next to any other Firebird on the machine.
#   firebird-private-server.sh start <folder> [port] [password]
#   firebird-private-server.sh stop <folder>
# "start" writes <folder>/state.env (FB_ROOT, FB_PORT, FB_PASSWORD, FB_PID) for the callers.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?folder}
engine=/usr/lib/x86_64-linux-gnu/firebird/3.0
security=/var/lib/firebird/3.0/system/security3.fdb

# A free port, picked at random so that runs started at the same moment rarely collide
# (a collision is caught by the login check after the start, and retried).
free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 20000))
    if ! (exec 3<>/dev/tcp/127.0.0.1/$p) 2>/dev/null; then
      echo "$p"
      return
    fi
  done
  echo "no free port" >&2
  exit 1
}

stop_server() {
  if [ -f "$dir/state.env" ]; then
    # shellcheck disable=SC1091
    . "$dir/state.env"
    if [ -n "${FB_PID:-}" ] && kill -0 "$FB_PID" 2>/dev/null; then
      kill "$FB_PID" 2>/dev/null || true
      for _ in $(seq 1 50); do kill -0 "$FB_PID" 2>/dev/null || break; sleep 0.1; done
      kill -9 "$FB_PID" 2>/dev/null || true
    fi
    rm -f "$dir/state.env"
  fi
}

case "$cmd" in
start)
  mkdir -p "$dir"
  dir=$(cd "$dir" && pwd)
  stop_server
  fixed_port=${3:-}
  password=${4:-$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)}
  root="$dir/root"
  started=""
  # A restart keeps the instance's security database (its users), stopped above.
  kept=""
  if [ -f "$root/security3.fdb" ]; then
    kept="$dir/security3.kept.fdb"
    cp "$root/security3.fdb" "$kept"
  fi
  for attempt in 1 2 3 4 5; do
    port=${fixed_port:-$(free_port)}
    rm -rf "$root"
    cp -rL "$engine" "$root"
    cp "${kept:-$security}" "$root/security3.fdb"
    mkdir -p "$root/lock"
    cat >> "$root/firebird.conf" <<CONF
RemoteServicePort = $port
SecurityDatabase = $root/security3.fdb
IpcName = vi_fb_$port
RemoteBindAddress = 127.0.0.1
CONF
    export FIREBIRD="$root" FIREBIRD_LOCK="$root/lock"
    printf "CREATE OR ALTER USER SYSDBA PASSWORD '%s' USING PLUGIN Srp;\nCOMMIT;\n" "$password" |
      isql-fb -q -user SYSDBA "$root/security3.fdb" >/dev/null
    nohup /usr/sbin/firebird >"$dir/server.log" 2>&1 &
    pid=$!
    for _ in $(seq 1 100); do
      if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then break; fi
      sleep 0.1
    done
    # It is ours only if it is alive and takes our password.
    if kill -0 "$pid" 2>/dev/null &&
       echo "SELECT 1 FROM RDB\$DATABASE;" | isql-fb -q -user SYSDBA -password "$password" \
         "localhost/$port:$root/security3.fdb" >/dev/null 2>&1; then
      started=1
      break
    fi
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    [ -n "$fixed_port" ] && break
  done
  [ -n "$kept" ] && rm -f "$kept"
  if [ -z "$started" ]; then
    echo "Firebird did not start on port $port" >&2
    cat "$dir/server.log" >&2 || true
    exit 1
  fi
  cat > "$dir/state.env" <<STATE
FB_ROOT=$root
FB_PORT=$port
FB_PASSWORD=$password
FB_PID=$pid
STATE
  chmod 600 "$dir/state.env"
  echo "Firebird listening on 127.0.0.1:$port (root $root)"
  ;;
stop)
  stop_server
  ;;
*)
  echo "usage: $0 start|stop <folder> [port] [password]" >&2
  exit 2
  ;;
esac
