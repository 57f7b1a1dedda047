#!/usr/bin/env bash
# Sets up, builds and runs the whole device on a simulated board in
# boards/demo (Ctrl-C stops it). While it runs, another shell drives the
# board with build/default/bin/boardsim (show, key, card, adc, ...; with
# BB_SIM_ROOT=boards/demo or --root), and "boardsim fb show fb.png" shows its
# screen (BB_SIM_ROOT=$PWD/boards/demo build/default/bin/corvis -s IMG draws
# every resource picture on it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
bin=$PWD/build/default/bin
root=$PWD/boards/demo

# The board's reboots ("tool reboot" in its journal).
reboots() { "$bin/boardsim" --root "$root" journal tool | grep -c '^reboot' || true; }

# Runs corvad until the board stops. A reboot (new Wi-Fi credentials, a
# card changed while running) boots it again, as the device would; Ctrl-C
# or a power-off ends the demo.
run_device() {
  while :; do
    local before
    before=$(reboots)
    "$bin/corvad" || true
    [ "$(reboots)" -gt "$before" ] || break
    echo "demo: the board reboots"
  done
}
mkdir -p boards
"$bin/boardsim" create "$root" --force
export BB_SIM_ROOT=$root
# The card keeps the boot log (CONFIG/boot.log).
: > "$root/sim/card.d/CONFIG/bootlog.txt"
# Small pictures keep the demo light; unset it to record at the configured size.
export BB_SIM_CAMERA_SIZE=${BB_SIM_CAMERA_SIZE:-640x360}
if [ -x "$bin/corvad" ]; then
  # The GPS line runs beside the board, not as one of its programs.
  "$bin/boardsim" gps serve >/dev/null &
  gps=$!
  trap 'kill $gps 2>/dev/null || true' EXIT
  echo "demo: corvad on the board at $root"
  echo "demo: its voice prompts: $bin/boardsim --root $root journal sound"
  run_device
  exit 0
fi
echo "demo: corvad is not built yet; the board at $root:"
"$bin/boardsim" show
