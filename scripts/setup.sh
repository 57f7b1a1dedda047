#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt (with --bench
# also scripts/packages-bench.txt, with --fuzz scripts/packages-fuzz.txt).
# Safe to run again: packages already present are skipped, and apt is not
# touched when nothing is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
for opt in "$@"; do
  case "$opt" in
    --bench) lists+=("$here/packages-bench.txt") ;;
    --fuzz) lists+=("$here/packages-fuzz.txt") ;;
    *) echo "setup: unknown option $opt" >&2; exit 2 ;;
  esac
done

missing=()
for list in "${lists[@]}"; do
  while read -r pkg; do
    pkg=${pkg%%#*}; pkg=$(echo "$pkg" | tr -d '[:space:]')
    [ -n "$pkg" ] || continue
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$pkg")
    fi
  done < "$list"
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi
echo "setup: installing ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
