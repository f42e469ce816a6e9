#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# The tests that need a Firebird server get a private one on loopback (started and stopped
# by the test run itself); the rest use the embedded engine.
# In CI (CI=true) warnings are errors.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)

phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  echo "== $name: $((SECONDS - start)) s"
}
run_tests() {
  cd "$1" && ctest --output-on-failure -j"$(nproc)" --timeout 600
}

# VI_SANITIZE_RUN=true adds a second run of the suite built with the address and
# undefined-behaviour sanitizers, in build-asan/, limited to the folders named here (empty: all):
# the rules' and the server's. It stays out of CI: a cold sanitizer build of them is longer than
# CI's whole time.
sanitize_test_dirs="db;inventory;desktop;server"

phase "paquetes" "$top/scripts/install-deps.sh"
if [ "${CI:-}" = true ]; then
  phase "compilación" "$top/scripts/build.sh" "$top/build" -DVI_WERROR=ON
else
  phase "compilación" "$top/scripts/build.sh" "$top/build"
fi
phase "pruebas" run_tests "$top/build"
if [ "${VI_SANITIZE_RUN:-}" = true ]; then
  phase "compilación con sanitizers" "$top/scripts/build.sh" "$top/build-asan" -DVI_SANITIZE=ON \
    -DVI_BUILD_BENCH=OFF -DVI_TEST_DIRS="$sanitize_test_dirs"
  phase "pruebas con sanitizers" run_tests "$top/build-asan"
fi
