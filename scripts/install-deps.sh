#!/usr/bin/env bash
# Installs the Debian packages the suite builds and runs with (as root, or through sudo).
set -euo pipefail
packages=(
  cmake ninja-build g++ pkg-config ccache
  libgtest-dev libbenchmark-dev
  qt6-base-dev qt6-translations-l10n libqt6sql6-odbc tdsodbc
  firebird-dev libfbclient2 firebird3.0-server firebird3.0-utils
  libcpp-httplib-dev libssl-dev libzint-dev libxlsxwriter-dev
  poppler-utils xvfb xauth iproute2
  zbar-tools
  fonts-liberation2 fonts-wine fonts-dejavu-core fonts-crosextra-carlito fonts-crosextra-caladea
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# Report fonts: the fonts templates name, mapped to fonts of the same metrics.
install_fonts_conf() {
  local conf=/etc/fonts/conf.d/61-vi-report-fonts.conf
  local here
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  if ! cmp -s "$here/report-fonts.conf" "$conf" 2>/dev/null; then
    $sudo install -m 644 "$here/report-fonts.conf" "$conf"
    $sudo fc-cache -f >/dev/null 2>&1 || true
  fi
}
if [ ${#missing[@]} -eq 0 ]; then
  install_fonts_conf
  exit 0
fi
echo "Instalando: ${missing[*]}"
$sudo apt-get update -qq
# The Firebird server package must not start or configure a system server of its own here.
echo "firebird3.0-server shared/firebird/enabled boolean false" | $sudo debconf-set-selections 2>/dev/null || true
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
install_fonts_conf
