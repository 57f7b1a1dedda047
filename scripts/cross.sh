#!/usr/bin/env bash
# The device's build. Sets up the cross compiler and the armhf libraries
# (scripts/setup.sh --target), then builds both armhf presets:
#   armhf       the programs as they go on the device: release, the target
#               back end of the board seam, no simulated board and no tests;
#               installed into build/armhf/image/mnt/blackbox
#   armhf-test  the same code with the simulated board, whose tests then run
#               on ARM under user-mode emulation (qemu-arm-static), all but
#               those labelled host-only (README)
set -euo pipefail
cd "$(dirname "$0")/.."
start=$SECONDS
bash scripts/setup.sh --target
echo "cross: set-up took $((SECONDS - start)) s"
jobs=${JOBS:-$(nproc)}
for preset in armhf armhf-test; do
  step=$SECONDS
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  echo "cross: $preset built in $((SECONDS - step)) s"
done

# The device's programs carry the target back end and nothing of the
# simulated board (grep reads all it is given: an early end under pipefail
# would count as no match).
symbols() { arm-linux-gnueabihf-nm -C --defined-only "$1"; }
ar t build/armhf/platform/board/libbb_board.a | grep -x board_target.cpp.o > /dev/null ||
  { echo "cross: the armhf build's board seam is not the target back end"; exit 1; }
symbols build/armhf/bin/corvad | grep 'bb::board::I2cTransfer' > /dev/null ||
  { echo "cross: corvad holds no board seam"; exit 1; }
for program in build/armhf/bin/*; do
  if symbols "$program" | grep 'bb::board::sim::' > /dev/null; then
    echo "cross: $program holds the simulated board"
    exit 1
  fi
done
rm -rf build/armhf/image
DESTDIR="$PWD/build/armhf/image" cmake --install build/armhf --prefix /mnt/blackbox > /dev/null
echo "cross: the device's files are in build/armhf/image/mnt/blackbox ($(du -sh build/armhf/image | cut -f1))"

step=$SECONDS
ctest --preset armhf-test -j "$jobs"
echo "cross: the emulated tests took $((SECONDS - step)) s"
echo "cross: took $((SECONDS - start)) s"
