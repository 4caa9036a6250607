# Sourced by the run and screenshot scripts: starts relay-sim on a free port of
# 127.0.0.1 and waits until it names the port.
#   start_relay_sim RELAY_SIM KEY_FILE OUTPUT_FILE [more relay-sim arguments]
# Sets sim_pid (for the caller's clean-up) and port; exits the script when the
# server does not start.
start_relay_sim() {
  local sim=$1 key_file=$2 sim_out=$3
  shift 3
  # The file is there before the first look at it: the server's redirect
  # happens in its own process, maybe after that look.
  : >"$sim_out"
  "$sim" --port 0 --key-file "$key_file" "$@" >"$sim_out" &
  sim_pid=$!
  port=""
  for _ in $(seq 100); do
    port=$(sed -n '1s/^listening on 127\.0\.0\.1:\([0-9]\+\)$/\1/p' "$sim_out")
    [[ -n "$port" ]] && return 0
    kill -0 "$sim_pid" 2>/dev/null || { echo "relay-sim did not start" >&2; exit 1; }
    sleep 0.1
  done
  echo "relay-sim did not report its port" >&2
  exit 1
}
