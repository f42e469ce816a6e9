#!/usr/bin/env bash
# Runs registration_bench with a private Firebird server of its own.
#   run_registration_bench.sh <build dir> [registration_bench arguments...]
set -euo pipefail
build=${1:?build dir}
shift
here=$(cd "$(dirname "$0")" && pwd)
scripts=$(cd "$here/../../scripts" && pwd)
state=$(mktemp -d /tmp/vi-regbench-fb-XXXXXX)
trap '"$scripts/firebird-private-server.sh" stop "$state" >/dev/null; rm -rf "$state"' EXIT
"$scripts/firebird-private-server.sh" start "$state" >/dev/null
"$build/bench/server/registration_bench" --firebird-state="$state/state.env" "$@"
