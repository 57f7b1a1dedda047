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
# A speed-camera database with one fixed camera (limit 60) 1 km north of
# 36.0 N 127.0 E, installed in /mnt/userdata, and beside the board the
# route a receiver sends driving past it at 60 km/h (boards/route.nmea).
spdcam_gen=$PWD/build/default/tests/spdcam_gen
cat > boards/cameras.txt <<'CAMERAS'
grid 35.95 126.95 36.05 127.05
camera 9 60
wp 36.0063003 127.0 1
wp 36.0072002 127.0 2
wp 36.0081001 127.0 2
wp 36.0090000 127.0 3
CAMERAS
"$spdcam_gen" db boards/cameras.txt boards/cameras.dat "$root/mnt/userdata/safetycam.dat" >/dev/null
"$spdcam_gen" track 60 36.0,127.0 36.012,127.0 --nmea > boards/route.nmea
# Small pictures keep the demo light; unset it to record at the configured size.
export BB_SIM_CAMERA_SIZE=${BB_SIM_CAMERA_SIZE:-640x360}
if [ -x "$bin/corvad" ]; then
  # The GPS line runs beside the board, not as one of its programs.
  "$bin/boardsim" gps serve >/dev/null &
  gps=$!
  trap 'kill $gps 2>/dev/null || true' EXIT
  echo "demo: corvad on the board at $root"
  echo "demo: its voice prompts: $bin/boardsim --root $root journal sound"
  echo "demo: drive past the speed camera: (cd boards && $bin/boardsim --root $root gps play route.nmea)"
  run_device
  exit 0
fi
echo "demo: corvad is not built yet; the board at $root:"
"$bin/boardsim" show
