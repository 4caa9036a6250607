#!/usr/bin/env bash
# Runs Zentrova against the local relay server on a fresh Debian 12 machine:
# installs what is missing, builds (Release, build/run), starts tools/relay-sim
# on 127.0.0.1, points the relay.cfg beside the executable at it, and opens
# Zentrova. A file of sample tracking numbers lies beside the executable.
# Without a display it runs Zentrova under Xvfb, saves a screenshot of the
# main window to build/run/zentrova-main.png and exits.
set -euo pipefail
cd "$(dirname "$0")"

tools/install-deps.sh --gui

build=build/run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j "$(nproc)" --target zentrova zentrova_relay_cfg relay-sim \
  zentrova-screenshot-run zentrova-screenshot-tray

program_dir=$build/ui
cfg=$program_dir/relay.cfg
sim_out=$(mktemp)
sim_pid=""
# The script's own exit status stands: the clean-up steps never change it.
cleanup() {
  local status=$?
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; fi
  rm -f "$sim_out"
  exit "$status"
}
trap cleanup EXIT

# The server takes the key from the relay.cfg the build placed (its key= line).
source tools/relay-sim/start.sh
start_relay_sim "$build/tools/relay-sim/relay-sim" "$cfg" "$sim_out" --exit-after 43200
echo "relay-sim listening on 127.0.0.1:$port"

key_line=$(grep -m1 '^key=' "$cfg")
(
  umask 077
  printf 'host=127.0.0.1\nport=%s\ntable_port=%s\n%s\n' "$port" "$port" "$key_line" >"$cfg.new"
)
mv "$cfg.new" "$cfg"
cp resources/sample-numbers.txt "$program_dir/sample-numbers.txt"

if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  echo "sample tracking numbers: $program_dir/sample-numbers.txt"
  "$program_dir/zentrova"
else
  tools/screenshot-main.sh "$program_dir/zentrova" "$build/zentrova-main.png"
fi
