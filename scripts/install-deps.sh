#!/usr/bin/env bash
# Installs the Debian packages the suite builds and runs with (as root, or through sudo).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config
  libgtest-dev libbenchmark-dev
  qt6-base-dev libqt6sql6-odbc tdsodbc
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
  libcpp-httplib-dev libssl-dev libzint-dev libxlsxwriter-dev
  poppler-utils xvfb xauth iproute2
  zbar-tools
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Instalando: ${missing[*]}"
$sudo apt-get update -qq
# The Firebird server package must not start or configure a system server of its own here.
echo "firebird3.0-server shared/firebird/enabled boolean false" | $sudo debconf-set-selections 2>/dev/null || true
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
