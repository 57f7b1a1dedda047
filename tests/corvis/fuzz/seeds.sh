#!/usr/bin/env bash
# Seed messages for corvis_ipc_fuzz: queue 2000, an id, a length and words.
set -euo pipefail
out=$1
mkdir -p "$out"
# A little-endian 32-bit word.
le32() {
  # shellcheck disable=SC2059
  printf "$(printf '\\%03o\\%03o\\%03o\\%03o' $(($1 & 255)) $((($1 >> 8) & 255)) $((($1 >> 16) & 255)) $((($1 >> 24) & 255)))"
}
seed() {  # name id length word...
  local name=$1 id=$2 len=$3
  shift 3
  { le32 2000; le32 "$id"; le32 "$len"; for w in "$@"; do le32 "$w"; done; } > "$out/$name"
}
seed notification 2006 8 36 5
seed touch_up 2008 12 100 200 250
seed click 2113 8 30 40
seed gesture 2010 24 1 2 3 4 5 6
seed timer 2019 4 7
seed speedcam 2078 20 1 2 3 4 5
seed appupdate 2114 900 1 2 3
seed player 2105 380 1 2 3
seed debug_mode 2118 24 1 0 0 0 0 30
seed factory 2005 0
seed short 2007 3 1
