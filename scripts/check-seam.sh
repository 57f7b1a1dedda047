#!/usr/bin/env bash
# The board is reached only through platform/board. Product code outside
# platform/ must not call the system interfaces that act on a real board:
# system(), popen(), ioctl(), mount() and umount(), clock_settime(),
# settimeofday(), stime() and reboot(), and the exec and posix_spawn calls
# that would start a host tool past the board's own (peers start through
# platform/process), with or without :: or std::.
# Usage: check-seam.sh [--root DIR]   (DIR: the source tree, this one by default)
set -euo pipefail
if [ "${1:-}" = "--root" ]; then
  cd "$2"
else
  cd "$(dirname "$0")/.."
fi
dirs=()
for d in common corvad correx avimend corlink corvis cormira tools; do
  [ -d "$d" ] && dirs+=("$d")
done
[ ${#dirs[@]} -gt 0 ] || { echo "check-seam: ok"; exit 0; }
calls='system|popen|ioctl|mount|umount|umount2|clock_settime|settimeofday|stime|reboot'
calls+='|execl|execlp|execle|execv|execvp|execvpe|execve|fexecve|posix_spawn|posix_spawnp'
pattern="(^|[^A-Za-z0-9_.>:])((std)?::)?($calls)[[:space:]]*\\("
hits=$(grep -rnE --include='*.c' --include='*.cc' --include='*.cpp' --include='*.h' --include='*.hpp' \
        "$pattern" "${dirs[@]}" | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*|/\*)' || true)
if [ -n "$hits" ]; then
  echo "check-seam: board calls outside platform/ (use platform/board):"
  echo "$hits"
  exit 1
fi
echo "check-seam: ok"
