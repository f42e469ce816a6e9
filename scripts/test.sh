#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# The tests that need a Firebird server get a private one on loopback (started and stopped
# by the test run itself); the rest use the embedded engine.
# In CI (CI=true) warnings are errors, and the whole suite runs a second time built with the
# address and undefined-behaviour sanitizers, in build-asan/.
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

# The test folders of the sanitizer run (empty: all); should CI outgrow its time, the rules'
# and the server's folders are the ones to keep ("db;inventory;desktop;server").
sanitize_test_dirs=""

phase "paquetes" "$top/scripts/install-deps.sh"
if [ "${CI:-}" = true ]; then
  phase "compilación" "$top/scripts/build.sh" "$top/build" -DVI_WERROR=ON
  phase "pruebas" run_tests "$top/build"
  phase "compilación con sanitizers" "$top/scripts/build.sh" "$top/build-asan" -DVI_SANITIZE=ON \
    -DVI_BUILD_BENCH=OFF -DVI_TEST_DIRS="$sanitize_test_dirs"
  phase "pruebas con sanitizers" run_tests "$top/build-asan"
else
  phase "compilación" "$top/scripts/build.sh" "$top/build"
  phase "pruebas" run_tests "$top/build"
fi
