#!/usr/bin/env bash
# Takes a PNG of Zentrova's main window on a virtual X display (Xvfb).
#   tools/screenshot-main.sh EXECUTABLE OUTPUT.png [SECONDS]
# Runs the executable (its folder is the program folder, so relay.cfg and the
# settings files there are used), waits SECONDS (default 4) for the window,
# saves the window's area and ends the program. Needs tools/install-deps.sh --gui.
set -euo pipefail

exe=$(realpath "$1")
out=$(realpath -m "$2")
wait_s=${3:-4}

for tool in Xvfb import convert; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run tools/install-deps.sh --gui" >&2; exit 1; }
done

# The main window opens at left 250, top 150 with a client area of 1065 x 448;
# without a window manager there is no frame around it.
left=250 top=150 width=1065 height=448

display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }

Xvfb "$display" -screen 0 1600x900x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
  [[ -n "$app_pid" ]] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

for _ in $(seq 50); do
  [[ -e /tmp/.X11-unix/X${display#:} ]] && break
  sleep 0.1
done

DISPLAY="$display" "$exe" >/dev/null 2>&1 &
app_pid=$!
sleep "$wait_s"
kill -0 "$app_pid" 2>/dev/null || { echo "zentrova ended before the screenshot" >&2; exit 1; }

mkdir -p "$(dirname "$out")"
DISPLAY="$display" import -window root "$out.root.png"
convert "$out.root.png" -crop "${width}x${height}+${left}+${top}" +repage "$out"
rm -f "$out.root.png"
echo "screenshot: $out"
