#!/usr/bin/env bash
# Sets up and runs the suite on a demo ERP data folder:
#   - installs what is missing and builds into build/;
#   - starts a private Firebird server on loopback (demo/firebird; port and SYSDBA password
#     chosen on the first run and kept in demo/firebird/demo.env);
#   - on the first run creates the demo data folder demo/datos (configuration database, two
#     companies with the inventory module installed, the label formats in demo/datos/Etiquetas)
#     through that server;
#   - writes the programs' settings beside them (Arvelo_Params.xml, Conexion.ini, puerto.txt,
#     the connection tool's module files);
#   - starts the REST server API_VTS_NORVA in the background and the desktop program Arvelo
#     (under a virtual display when there is none); when Arvelo closes, both servers stop.
#
#   scripts/run-demo.sh [--no-desktop]     (--no-desktop: servers only, until Ctrl+C)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build"
demo="$top/demo"
desktop=1
[ "${1:-}" = "--no-desktop" ] && desktop=0

"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$build"

mkdir -p "$demo/firebird"
envfile="$demo/firebird/demo.env"
if [ ! -f "$envfile" ]; then
  port=3050
  if (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null; then port=$((20000 + RANDOM % 20000)); fi
  password=$(head -c 12 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 12)
  printf 'DEMO_FB_PORT=%s\nDEMO_FB_PASSWORD=%s\nDEMO_HTTP_PORT=%s\n' "$port" "$password" 8095 > "$envfile"
  chmod 600 "$envfile"
fi
# shellcheck disable=SC1090
. "$envfile"

"$top/scripts/firebird-private-server.sh" start "$demo/firebird" "$DEMO_FB_PORT" "$DEMO_FB_PASSWORD"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  "$top/scripts/firebird-private-server.sh" stop "$demo/firebird" || true
}
trap cleanup EXIT

data="$demo/datos"
if [ ! -f "$data/System/Config.fdb" ]; then
  echo "Creando la carpeta de datos de demostración en $data ..."
  "$build/erp/erp_demo" --folder "$data" --server "localhost/$DEMO_FB_PORT" \
    --sysdba-password "$DEMO_FB_PASSWORD" --create-logins --labels "$data/Etiquetas" > "$demo/usuarios.txt"
fi

# The connection tool's copy for the inventory module (KwIni, kwMetadatos3.fdb), with its
# registry file beside it.
"$build/connection-tool/conexion_modulo" --carpeta "$build/connection-tool" --registro-local >/dev/null

# The REST server's files beside it.
printf '%s\r\n' "$DEMO_HTTP_PORT" > "$build/server/puerto.txt"
printf '[CONEXION]\r\nLR=L\r\nDATOS=%s/\r\nEMPRESA=DEMO_SUCURSALES.fdb\r\nUSUARIO=SYSDBA\r\nPASSWD=%s\r\nPUERTO_BD=%s\r\n' \
  "$data" "$DEMO_FB_PASSWORD" "$DEMO_FB_PORT" > "$build/server/Conexion.ini"
chmod 600 "$build/server/Conexion.ini"

# The desktop program's connection "Demo" to this machine's server.
arvelo="$build/desktop/Arvelo"
"$arvelo" --ajuste '\Software\Brindlex\ARVELO' PUERTO_LOCAL "$DEMO_FB_PORT"
"$arvelo" --ajuste '\Software\Ventrago\Conexiones\Demo' 'Tipo de acceso' 1
"$arvelo" --ajuste '\Software\Ventrago\Conexiones\Demo' 'Directorio de datos' "$data/"

(cd "$build/server" && exec ./API_VTS_NORVA) &
server_pid=$!

cat <<INFO

Demostración lista.
  Firebird:        127.0.0.1:$DEMO_FB_PORT (SYSDBA / $DEMO_FB_PASSWORD)
  Datos ERP:       $data
  Servidor REST:   http://127.0.0.1:$DEMO_HTTP_PORT/  (API_VTS_NORVA)
  Conexión:        "Demo" en Arvelo
  Usuarios:
INFO
sed 's/^/    /' "$demo/usuarios.txt"
echo "    SYSDBA / $DEMO_FB_PASSWORD"
echo

if [ "$desktop" = 1 ]; then
  if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
    (cd "$build/desktop" && ./Arvelo) || true
  else
    echo "Sin pantalla: Arvelo corre en una pantalla virtual (xvfb-run)."
    (cd "$build/desktop" && xvfb-run -a ./Arvelo) || true
  fi
else
  echo "Servidores en marcha; Ctrl+C para detenerlos."
  wait "$server_pid" || true
fi
