#!/usr/bin/env bash
# Builds the client and the local test server, starts the server with its demo
# data on a free loopback port and runs the client against it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Test
cmake --build build --target velunar velunar_testserver

# The demo cameras' pictures, made once and kept (a clip that stands still is made
# again): one look per camera with a box crossing it, a few minutes each. The script
# checks that every clip moves and fails otherwise.
media=$PWD/build/demo-media
python3 tools/demo_media.py --folder "$media"

# The demo data with two days of events up to now, in a copy of its own.
data=build/demo-data
rm -rf "$data"
cp -r tools/testserver/demo "$data"
python3 tools/demo_events.py "$data/events.json"
# The server's SIP relay is the demo account's SIP server: a free UDP port for it,
# named in the copy's user settings ("SipServerTCPPort").
sip_port=$(python3 - "$data/users.json" <<'PY'
import json, socket, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.bind(("127.0.0.1", 0))
port = s.getsockname()[1]
s.close()
with open(sys.argv[1], encoding="utf-8") as f:
    users = json.load(f)
for user in users:
    if "SipServerHost" in user.get("Settings", {}):
        user["Settings"]["SipServerTCPPort"] = port
with open(sys.argv[1], "w", encoding="utf-8") as f:
    json.dump(users, f, ensure_ascii=False, indent=2)
print(port)
PY
)
log=build/demo-server.log
build/tools/testserver/velunar_testserver --host 127.0.0.1 --port 0 --sip-port "$sip_port" --data "$data" >"$log" 2>&1 &
server=$!
live=""
trap 'kill $live "$server" 2>/dev/null || true; wait $live "$server" 2>/dev/null || true' EXIT

address=""
for _ in $(seq 100); do
  address=$(sed -n 's/^listening on //p' "$log")
  [ -n "$address" ] && break
  kill -0 "$server" 2>/dev/null || { cat "$log"; exit 1; }
  sleep 0.1
done
[ -n "$address" ] || { echo "the test server did not start"; cat "$log"; exit 1; }
echo "Demo server: http://$address"

# The relay's accounts: the demo user's (as "GetSipAccountDevice" names it) and the
# door of camera 4 ("door-3"), which calls the operator at sip:sip-demo@127.0.0.1:PORT.
for account in '{"login": "sip-demo", "password": "sip-secret-7"}' '{"login": "door-3", "password": "door-3-secret"}'; do
  python3 - "http://$address/_control/sip/account" "$account" <<'PY'
import sys, urllib.request
request = urllib.request.Request(sys.argv[1], sys.argv[2].encode(), {"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=10).read()
PY
done
echo "SIP relay: udp 127.0.0.1:$sip_port (door \"door-3\", password \"door-3-secret\")"

# Cameras 1 to 4 play the demo clips.
python3 - "http://$address/_control/media" "$media" <<'PY'
import json, sys, urllib.request
url, folder = sys.argv[1], sys.argv[2]
body = {"folder": folder, "cameras": {str(i): "camera%d.flv" % i for i in range(1, 5)}}
request = urllib.request.Request(url, json.dumps(body).encode(), {"Content-Type": "application/json"})
urllib.request.urlopen(request, timeout=10).read()
PY

# Live events: one every 20 to 40 s, from the moment the client's event stream is
# open (tools/demo_live.py alone pushes one at will).
python3 tools/demo_live.py --every 20 40 >build/demo-live.log 2>&1 &
live=$!
echo "Live events: one every 20-40 s (build/demo-live.log); one at will: python3 tools/demo_live.py"
echo "Door call: python3 tools/demo_door.py (Ctrl+C cancels it)"

# The client's configuration, data (log files, the SIP library's files, the web
# engine's storage) and caches live in the build folder: the demo never touches the
# user's own. Its user file is written anew for this run's address, with the demo
# account's saved view, map and notification rules.
export XDG_CONFIG_HOME=$PWD/build/demo-config
export XDG_DATA_HOME=$PWD/build/demo-local
export XDG_CACHE_HOME=$PWD/build/demo-cache
python3 tools/demo_user.py --server "$address" --file "$XDG_CONFIG_HOME/Велунар/velunar.user.json"

run=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  run=(xvfb-run -a)   # no desktop: a virtual X server
fi
# The update check asks the test server too: the application file beside the
# executable (written by the client, kept between runs) gets its address.
python3 - "build/src/velunar.app.json" "http://$address/update" <<'PY'
import json, os, sys
path, url = sys.argv[1], sys.argv[2]
data = {"version": 3}
if os.path.exists(path):
    with open(path, encoding="utf-8") as f:
        data = json.load(f)
data.setdefault("updates", {})["url"] = url
with open(path, "w", encoding="utf-8") as f:
    json.dump(data, f, ensure_ascii=False, indent=4)
os.chmod(path, 0o600)
PY
# Chromium's sandbox (web views) refuses to run as root.
if [ "$(id -u)" = 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
# The launcher runs the application, which signs in as the demo user at once.
"${run[@]}" build/src/velunar --connection "demo:demo@http://$address" --force-login "$@"
