#!/usr/bin/env bash
# Seed inputs for firmware_fuzz: a 200-byte image (one partition, its
# signature block in place) that the target signs (first byte 2), mends
# (1) or takes as it is (0).
set -euo pipefail
out=$1
image() {
  head -c 48 /dev/zero
  printf '\x60\x00\x00\x00\x10\x00\x00\x00'   # boot: offset 96, 16 bytes
  head -c 32 /dev/zero
  printf '\x70\x00\x00\x00\x48\x00\x00\x00'   # the signature block: offset 112, 72 bytes
  printf 'partition bytes!'
  printf 'FWS1\x01\x00\x00\x00'
  head -c 80 /dev/zero
}
for mode in 0 1 2; do { printf "\\x0$mode"; image; } > "$out/image$mode.bin"; done
