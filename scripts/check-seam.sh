#!/usr/bin/env bash
# The board is reached only through platform/board. Product code outside
# platform/ must not call the system interfaces that act on a real board.
set -euo pipefail
cd "$(dirname "$0")/.."
dirs=()
for d in common corvad correx avimend corlink corvis cormira tools; do
  [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || exit 0
pattern='(^|[^A-Za-z0-9_.>:])(::)?(system|popen|ioctl|mount|umount|umount2|clock_settime|settimeofday|stime|reboot)[[:space:]]*\('
hits=$(grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
        "$pattern" "${dirs[@]}" | grep -vE '^\S+:[0-9]+:\s*(//|\*)' || true)
if [ -n "$hits" ]; then
  echo "check-seam: board calls outside platform/ (use platform/board):"
  echo "$hits"
  exit 1
fi
echo "check-seam: ok"
