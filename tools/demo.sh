#!/usr/bin/env bash
# Builds the client and the local test server, starts the server with its demo
# data on a free loopback port and runs the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test
cmake --build build --target velunar velunar_testserver

log=build/demo-server.log
build/tools/testserver/velunar_testserver --host 127.0.0.1 --port 0 --data tools/testserver/demo >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT

address=""
for _ in $(seq 100); do
  address=$(sed -n 's/^listening on //p' "$log")
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "the test server did not start"; cat "$log"; exit 1; }
echo "Demo server: http://$address"

run=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run=(xvfb-run -a)   # no desktop: a virtual X server
fi
"${run[@]}" build/src/velunar "$@"
