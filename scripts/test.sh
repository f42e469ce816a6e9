#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# The tests that need a Firebird server get a private one on loopback (started and stopped
# by the test run itself); the rest use the embedded engine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" "$top/build"
cd "$top/build"
ctest --output-on-failure -j"$(nproc)" --timeout 600
