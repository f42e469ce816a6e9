#!/usr/bin/env bash
# Runs a server benchmark with a private Firebird server of its own (server_bench needs it for
# the login scenario, registration_bench for everything).
#   run_with_firebird.sh <build dir> server_bench|registration_bench [benchmark arguments...]
set -euo pipefail
build=${1:?build dir}
bench=${2:?benchmark: server_bench or registration_bench}
shift 2
case "$bench" in
  server_bench|registration_bench) ;;
  *) echo "unknown benchmark: $bench (server_bench or registration_bench)" >&2; exit 2 ;;
esac
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
state=$(mktemp -d /tmp/vi-bench-fb-XXXXXX)
trap '"$scripts/firebird-private-server.sh" stop "$state" >/dev/null; rm -rf "$state"' EXIT
"$scripts/firebird-private-server.sh" start "$state" >/dev/null
"$build/bench/server/$bench" --firebird-state="$state/state.env" "$@"
