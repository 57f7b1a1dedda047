#!/usr/bin/env bash
# Sets up, builds and runs the whole device on a simulated board in
# boards/demo (Ctrl-C stops it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default
cmake --build --preset default -j "$(nproc)"
bin=build/default/bin
root=$PWD/boards/demo
mkdir -p "$root"
export BB_SIM_ROOT=$root
if [ -x "$bin/boardsim" ]; then
  "$bin/boardsim" create "$root" --force
fi
if [ -x "$bin/corvad" ]; then
  echo "demo: corvad on the board at $root"
  exec "$bin/corvad"
fi
echo "demo: built $(ls "$bin" | tr '\n' ' ')"
echo "demo: corvad is not built yet; nothing to run"
