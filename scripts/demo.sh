#!/usr/bin/env bash
# Sets up, builds and runs the whole device on a simulated board in
# boards/demo (Ctrl-C stops it). The board, with its card and settings, is
# kept from one run to the next, as a device keeps them; --fresh makes a new
# one. While it runs, another shell drives the board with
# build/default/bin/boardsim (show, key, card, adc, ...; with
# BB_SIM_ROOT=boards/demo or --root), and "boardsim fb show fb.png" shows its
# screen. corvis runs beside corvad: "boardsim gui send|click|touch|key|notify"
# puts messages on its queue.
#
#   scripts/demo.sh [--fresh] [--setting NAME=VALUE ...] [-s MODE] [--card DIR]
#                   [--upgrade | --upgrade-unsigned]
#
# --setting stores a setting on the board before corvad starts
# (--setting SleepMode=1: parked, the board sleeps instead of powering off).
# -s MODE starts corvad in that start mode (PLAY, IMAGE, UPGRADE) once; after
# a reboot it starts in the normal mode, as the device does. --card DIR puts
# DIR's files on the card's root before the start (a safetycam_xx.dat made
# by spdcam_gen installs at the card's start; option files go in its
# CONFIG folder: CONFIG/autoevent.txt holding 20 records an event every
# 20 s). --upgrade puts a signed
# firmware image made by fwimage on a new board's card and starts in the
# upgrade mode: the flash is written, "boardsim nand show" lists what each
# partition holds, and the board reboots into the normal mode;
# --upgrade-unsigned shows the refusal of an unsigned one.
set -euo pipefail
# The script and its helpers stay off the board: a reboot of the board ends
# the board's programs, not the demo.
[ -z "${BB_SIM_ROOT+x}" ] || exec env -u BB_SIM_ROOT bash "$0" "$@"
usage() {
  echo "usage: scripts/demo.sh [--fresh] [--setting NAME=VALUE ...] [-s MODE] [--card DIR]" \
       "[--upgrade | --upgrade-unsigned]" >&2
  exit 2
}
fresh=0
settings=()
mode=''
card=''
upgrade=''
while [ $# -gt 0 ]; do
  case "$1" in
    --fresh) fresh=1; shift ;;
    --setting) [ $# -ge 2 ] && [[ "$2" == *=* ]] || usage
               settings+=("$2"); shift 2 ;;
    -s) [ $# -ge 2 ] || usage; mode=$2; shift 2 ;;
    --card) [ $# -ge 2 ] && [ -d "$2" ] || usage; card=$(cd "$2" && pwd); shift 2 ;;
    --upgrade) upgrade=signed; shift ;;
    --upgrade-unsigned) upgrade=unsigned; shift ;;
    *) usage ;;
  esac
done
# An upgrade is shown on a new board, whose flash nothing has written yet.
if [ -n "$upgrade" ]; then fresh=1; mode=UPGRADE; fi
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
bin=$PWD/build/default/bin
root=$PWD/boards/demo
board() { "$bin/boardsim" --root "$root" "$@"; }

# The board's reboots ("tool reboot" in its journal).
reboots() { board journal tool | grep -c '^reboot' || true; }

# However the demo ends (Ctrl-C, SIGTERM, an error), the whole board stops:
# corvad first, which closes the recording, then whatever still runs.
corvad='' gps='' gui=''
stop() {
  trap - EXIT INT TERM
  if [ -n "$corvad" ] && kill -TERM "$corvad" 2>/dev/null; then
    for _ in $(seq 100); do kill -0 "$corvad" 2>/dev/null || break; sleep 0.1; done
  fi
  [ -z "$gps" ] || kill "$gps" 2>/dev/null || true
  stop_gui
  # A board that powered itself off has stopped already, and its journal
  # ends there.
  if [ "$(board journal power 2>/dev/null | tail -n 1)" != "off (board supply released)" ]; then
    board power cut >/dev/null 2>&1 || true
  fi
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# corvis beside corvad, as the board's start script starts it; a reboot
# ends it with the board's other programs.
start_gui() {
  BB_SIM_ROOT=$root "$bin/corvis" -s POWERON &
  gui=$!
}
stop_gui() {
  [ -n "$gui" ] || return 0
  kill "$gui" 2>/dev/null || true
  wait "$gui" 2>/dev/null || true
  gui=''
}

# Runs corvad until the board stops. A reboot (the recorder's watchdog, a
# card changed while running, new Wi-Fi credentials) boots it again in the
# normal mode, as the device does; a power-off ends the demo.
run_device() {
  local args=()
  [ -z "$mode" ] || args=(-s "$mode")
  while :; do
    local before
    before=$(reboots)
    start_gui
    BB_SIM_ROOT=$root "$bin/corvad" "${args[@]+"${args[@]}"}" &
    corvad=$!
    wait "$corvad" || true
    corvad=''
    stop_gui
    [ "$(reboots)" -gt "$before" ] || break
    [ "${args[*]-}" != "-s UPGRADE" ] || show_upgrade
    args=()
    echo "demo: the board reboots"
  done
}

# What the upgrade start mode did: the partitions' copies, the flash, the card.
show_upgrade() {
  echo "demo: the flash writes:"
  board journal | grep -E '^(tool dd|nand) ' | sed 's/^/  /' || echo "  none"
  echo "demo: boardsim nand show:"
  board nand show | sed 's/^/  /'
  echo "demo: the card's root now:"
  ls "$root/sim/card.d" | sed 's/^/  /'
}

# A firmware image of random partitions for --upgrade, signed with the
# tests' key (which every simulated board carries as firmware.pub) or not.
make_upgrade_image() {
  local dir=boards/fwdemo
  mkdir -p "$dir"
  local parts=(--logo logo:64 --uboot uboot:256 --boot boot:2048 --rootfs rootfs:8192 --boot0 boot0:32
               --env env:16)
  local args=() i
  for ((i = 0; i < ${#parts[@]}; i += 2)); do
    local name=${parts[i+1]%%:*} kb=${parts[i+1]#*:}
    head -c $((kb * 1024)) /dev/urandom > "$dir/$name.bin"
    args+=("${parts[i]}" "$dir/$name.bin")
  done
  [ "$upgrade" = unsigned ] || args+=(--key tests/firmware/keys/firmware-test.key)
  echo "demo: the firmware image ($upgrade) and its partitions' digests:"
  "$PWD/build/default/tests/fwimage" make "$root/sim/card.d/KT-71A_firmware_v1.00.dat" "${args[@]}" | sed 's/^/  /'
}
mkdir -p boards
if [ "$fresh" = 1 ] || [ ! -e "$root/sim/card" ]; then
  board create "$root" --force
else
  # A cold start of the kept board: nothing of an earlier run still runs.
  board power cut >/dev/null
fi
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
# Small pictures keep the demo light; BB_SIM_CAMERA_SIZE= (empty) records
# at the configured size.
export BB_SIM_CAMERA_SIZE=${BB_SIM_CAMERA_SIZE-640x360}
for s in "${settings[@]+"${settings[@]}"}"; do
  board setting "${s%%=*}" "${s#*=}"
done
[ -z "$card" ] || cp -r "$card"/. "$root/sim/card.d/"
[ -z "$upgrade" ] || make_upgrade_image
if [ -x "$bin/corvad" ]; then
  # The GPS line runs beside the board, not as one of its programs.
  "$bin/boardsim" --root "$root" gps serve >/dev/null &
  gps=$!
  echo "demo: corvad on the board at $root"
  echo "demo: its voice prompts: $bin/boardsim --root $root journal sound"
  echo "demo: drive past the speed camera: (cd boards && $bin/boardsim --root $root gps play route.nmea)"
  run_device
  exit 0
fi
echo "demo: corvad is not built yet; the board at $root:"
board show
