#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every fuzz target for a bounded time.
#
#   scripts/fuzz.sh              every target, FUZZ_SECONDS (60) each
#   scripts/fuzz.sh NAME...      only these targets
#
# A target NAME is built from tests/<area>/.../fuzz/NAME.c(pp) into
# build/fuzz/fuzz/NAME. Its folder may hold NAME.dict (or one <area>.dict)
# and seeds.sh, which writes seed inputs into the folder given as $1. The
# corpus grows under build/fuzz/fuzz-run/NAME/; a crash, a leak or a hang
# leaves its input there and makes the script fail.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}

bash scripts/setup.sh --fuzz

cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)" --target fuzz_all

bin=build/fuzz/fuzz
run=build/fuzz/fuzz-run
if [ $# -gt 0 ]; then targets=("$@"); else
  targets=()
  for t in "$bin"/*; do [ -x "$t" ] && targets+=("$(basename "$t")"); done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz: no fuzz targets built"
  exit 1
fi

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
failed=()
for name in "${targets[@]}"; do
  src=$(find tests -path "*/fuzz/$name.c" -o -path "*/fuzz/$name.cpp" 2>/dev/null | head -n1 || true)
  dir=$(dirname "${src:-.}")
  out=$run/$name
  rm -rf "$out/seeds"
  mkdir -p "$out/corpus" "$out/seeds"
  if [ -n "$src" ] && [ -x "$dir/seeds.sh" ]; then "$dir/seeds.sh" "$out/seeds"; fi
  args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$out/")
  dict=$(ls "$dir/$name.dict" "$dir"/*.dict 2>/dev/null | head -n1 || true)
  if [ -n "$dict" ]; then args+=(-dict="$dict"); fi
  echo "fuzz: $name for ${seconds}s"
  if ! "$bin/$name" "${args[@]}" "$out/corpus" "$out/seeds" 2>"$out/log"; then
    failed+=("$name")
    tail -n 40 "$out/log"
  fi
  grep -E "^(stat::number_of_executed_units|stat::peak_rss_mb)|^Done" "$out/log" | sed "s/^/fuzz: $name: /" || true
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: FAILED: ${failed[*]} (inputs in $run/<target>/)"
  exit 1
fi
echo "fuzz: ${#targets[@]} targets ran ${seconds}s each without a finding"
