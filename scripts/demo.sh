#!/usr/bin/env bash
# Sets up, builds and runs the whole device on a simulated board in
# boards/demo (Ctrl-C stops it). While it runs, another shell drives the
# board with build/default/bin/boardsim (show, key, card, adc, ...; with
# BB_SIM_ROOT=boards/demo or --root), and "boardsim fb show fb.png" shows its
# screen. corvis runs beside corvad: "boardsim gui send|click|touch|key|notify"
# puts messages on its queue.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
bin=$PWD/build/default/bin
root=$PWD/boards/demo

# The board's reboots ("tool reboot" in its journal).
reboots() { "$bin/boardsim" --root "$root" journal tool | grep -c '^reboot' || true; }

# corvis beside corvad, as the board's start script starts it; a reboot
# ends it with the board's other programs.
start_gui() {
  "$bin/corvis" -s POWERON &
  gui=$!
}
stop_gui() { kill "$gui" 2>/dev/null || true; wait "$gui" 2>/dev/null || true; }

# Runs corvad until the board stops. A reboot (new Wi-Fi credentials, a
# card changed while running) boots it again, as the device would; Ctrl-C
# or a power-off ends the demo.
run_device() {
  while :; do
    local before
    before=$(reboots)
    start_gui
    "$bin/corvad" || true
    stop_gui
    [ "$(reboots)" -gt "$before" ] || break
    echo "demo: the board reboots"
  done
}
mkdir -p boards
"$bin/boardsim" create "$root" --force
export BB_SIM_ROOT=$root
# Small pictures keep the demo light; unset it to record at the configured size.
export BB_SIM_CAMERA_SIZE=${BB_SIM_CAMERA_SIZE:-640x360}
if [ -x "$bin/corvad" ]; then
  # The GPS line runs beside the board, not as one of its programs.
  "$bin/boardsim" gps serve >/dev/null &
  gps=$!
  trap 'kill $gps 2>/dev/null || true' EXIT
  echo "demo: corvad on the board at $root"
  run_device
  exit 0
fi
echo "demo: corvad is not built yet; the board at $root:"
"$bin/boardsim" show
