#!/usr/bin/env bash
# Runs server_bench with a private Firebird server of its own for the login scenario.
#   run_server_bench.sh <build dir> [server_bench arguments...]
set -euo pipefail
build=${1:?build dir}
shift
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
state=$(mktemp -d /tmp/vi-bench-fb-XXXXXX)
trap '"$scripts/firebird-private-server.sh" stop "$state" >/dev/null; rm -rf "$state"' EXIT
"$scripts/firebird-private-server.sh" start "$state" >/dev/null
"$build/bench/server/server_bench" --firebird-state="$state/state.env" "$@"
