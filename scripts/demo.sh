#!/usr/bin/env bash
# Sets up, builds and runs the whole device on a simulated board in
# boards/demo (Ctrl-C stops it). While it runs, another shell drives the
# board with build/default/bin/boardsim (show, key, card, adc, ...; with
# BB_SIM_ROOT=boards/demo or --root).
#
#   scripts/demo.sh [--setting NAME=VALUE ...]
#
# --setting stores a setting on the new board before corvad starts
# (--setting SleepMode=1: parked, the board sleeps instead of powering off).
set -euo pipefail
cd "$(dirname "$0")/.."
settings=()
while [ $# -gt 0 ]; do
  case "$1" in
    --setting) [ $# -ge 2 ] && [[ "$2" == *=* ]] || { echo "usage: $0 [--setting NAME=VALUE ...]" >&2; exit 2; }
               settings+=("$2"); shift 2 ;;
    *) echo "usage: $0 [--setting NAME=VALUE ...]" >&2; exit 2 ;;
  esac
done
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
for s in "${settings[@]+"${settings[@]}"}"; do
  "$bin/boardsim" --root "$root" setting "${s%%=*}" "${s#*=}"
done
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
