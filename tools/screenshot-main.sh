#!/usr/bin/env bash
# Takes a PNG of Zentrova's main window on a virtual X display (Xvfb).
#   tools/screenshot-main.sh EXECUTABLE OUTPUT.png [SECONDS]
#     Runs the executable (its folder is the program folder, so relay.cfg and
#     the settings files there are used), waits SECONDS (default 4) for the
#     window, saves the window's area and ends the program.
#   tools/screenshot-main.sh --run ROWS BUILD_DIR OUTPUT.png [WINDOWS_DIR]
#     Starts BUILD_DIR's relay-sim on 127.0.0.1 with a fresh program folder,
#     opens Zentrova there through BUILD_DIR's zentrova-screenshot-run, queries
#     ROWS numbers through the main window's controls and saves the main window
#     with the side windows docked beside it once the run has finished. With
#     WINDOWS_DIR the register is switched on and every window (statistics,
#     register, detail, remark, a message box, the file dialog, the main
#     window made larger) is saved there too.
#   tools/screenshot-main.sh --requery ROWS BUILD_DIR OUTPUT.png
#     The run of --run, then the operation panel folded away (OUTPUT-run.png)
#     and the result list's "只看查询失败", "重新查询" and "显示所有" in turn:
#     the main window after each goes to OUTPUT-filtered.png,
#     OUTPUT-requeried.png and OUTPUT-all.png beside OUTPUT.png.
#   tools/screenshot-main.sh --subscribe ROWS BUILD_DIR OUTPUT.png SINGLE.png
#     The same with a subscription run of ROWS numbers through the multi-thread
#     subscription window: OUTPUT.png holds it with the main window, SINGLE.png
#     the hundred-number subscription window.
#   tools/screenshot-main.sh --tray BUILD_DIR MENU.png BROWSER.png [BROWSE_PATH]
#     Opens Zentrova in a fresh program folder through BUILD_DIR's
#     zentrova-screenshot-tray, saves the tray menu opened at a point beside the
#     main window (a virtual display has no tray) and the file-browser window
#     that its "资源管理器" opens, browsed to BROWSE_PATH (default: the program folder).
# Needs tools/install-deps.sh (Xvfb, ImageMagick, the CJK fonts).
set -euo pipefail

mode=window
driver_flag=()
windows_dir=""
if [[ "${1:-}" == "--run" || "${1:-}" == "--subscribe" || "${1:-}" == "--requery" ]]; then
  mode=run
  [[ "$1" == "--subscribe" ]] && driver_flag=(--subscribe)
  [[ "$1" == "--requery" ]] && driver_flag=(--requery)
  rows=$2
  build=$(realpath "$3")
  out=$(realpath -m "$4")
  # --run: the folder of every window's picture; --subscribe: the second picture
  if [[ -n "${5:-}" ]]; then windows_dir=$(realpath -m "$5"); fi
elif [[ "${1:-}" == "--tray" ]]; then
  mode=tray
  build=$(realpath "$2")
  out=$(realpath -m "$3")
  browser_out=$(realpath -m "$4")
  browse=${5:+$(realpath "$5")}
else
  exe=$(realpath "$1")
  out=$(realpath -m "$2")
  wait_s=${3:-4}
fi

for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run tools/install-deps.sh" >&2; exit 1; }
done

# Xvfb takes a free display number itself and names it once it accepts
# connections: scripts started at the same moment never share one server.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=""
sim_pid=""
work=""
# The script's own exit status stands: the clean-up steps never change it.
cleanup() {
  local status=$?
  if [[ -n "$app_pid" ]]; then kill "$app_pid" 2>/dev/null || true; fi
  if [[ -n "$sim_pid" ]]; then kill "$sim_pid" 2>/dev/null || true; fi
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  if [[ -n "$work" ]]; then rm -rf "$work"; fi
  rm -f "$display_file"
  exit "$status"
}
trap cleanup EXIT

display=""
for _ in $(seq 100); do
  display=$(head -n1 "$display_file")
  [[ -n "$display" ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[[ -n "$display" ]] || { echo "Xvfb did not start" >&2; exit 1; }
display=":$display"
mkdir -p "$(dirname "$out")"

# A sanitizer build's leak check passes over the system libraries' own
# leaks, as the test suite's does, so a saved picture is not reported as a failure.
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$(cd "$(dirname "$0")/.." && pwd)/tests/sanitizer/lsan.supp:print_suppressions=0}"

if [[ "$mode" == tray ]]; then
  driver="$build/tools/screenshot-tray/zentrova-screenshot-tray"
  [[ -x "$driver" ]] || { echo "missing $driver: build its target first" >&2; exit 1; }
  work=$(mktemp -d)
  mkdir -p "$work/program" "$(dirname "$browser_out")"
  DISPLAY="$display" "$driver" "$work/program" "$out" "$browser_out" ${browse:+"$browse"}
  exit
fi

if [[ "$mode" == run ]]; then
  driver="$build/tools/screenshot-run/zentrova-screenshot-run"
  sim="$build/tools/relay-sim/relay-sim"
  for f in "$driver" "$sim"; do
    [[ -x "$f" ]] || { echo "missing $f: build its target first" >&2; exit 1; }
  done
  work=$(mktemp -d)
  folder="$work/program"
  mkdir -p "$folder"
  # A throw-away key of 16 digits, known to the server and to relay.cfg only.
  key=$(od -An -N8 -tu8 /dev/urandom | tr -dc 0-9 | head -c 16)
  while [[ ${#key} -lt 16 ]]; do key="${key}7"; done
  (umask 077; printf 'key=%s\n' "$key" >"$work/key.cfg")
  source "$(dirname "$0")/relay-sim/start.sh"
  start_relay_sim "$sim" "$work/key.cfg" "$work/sim.out" --latency-ms 40 --exit-after 600
  (umask 077; printf 'host=127.0.0.1\nport=%s\ntable_port=%s\nkey=%s\n' "$port" "$port" "$key" >"$folder/relay.cfg")
  printf '8' >"$folder/settingxcs1.cfg"
  DISPLAY="$display" "$driver" "${driver_flag[@]}" "$folder" "$rows" "$out" ${windows_dir:+"$windows_dir"}
  exit
fi

# The main window opens at left 250, top 150 with a client area of 1065 x 448;
# without a window manager there is no frame around it.
left=250 top=150 width=1065 height=448

DISPLAY="$display" "$exe" >/dev/null 2>&1 &
app_pid=$!
sleep "$wait_s"
kill -0 "$app_pid" 2>/dev/null || { echo "zentrova ended before the screenshot" >&2; exit 1; }

DISPLAY="$display" import -window root "$out.root.png"
convert "$out.root.png" -crop "${width}x${height}+${left}+${top}" +repage "$out"
rm -f "$out.root.png"
echo "screenshot: $out"
