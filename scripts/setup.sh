#!/usr/bin/env bash
# Installs the Debian packages listed in scripts/packages.txt (with --bench
# also scripts/packages-bench.txt, with --fuzz scripts/packages-fuzz.txt).
# --target also sets up the build for the device (32-bit ARM, armhf): the
# packages of scripts/packages-target.txt, the -dev packages of packages.txt
# for armhf (Debian multiarch), and ARM programs started through
# qemu-arm-static by the kernel (binfmt_misc).
# Safe to run again: packages already present are skipped, and apt is not
# touched when nothing is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
lists=("$here/packages.txt")
target=0
for opt in "$@"; do
  case "$opt" in
    --bench) lists+=("$here/packages-bench.txt") ;;
    --fuzz) lists+=("$here/packages-fuzz.txt") ;;
    --target) lists+=("$here/packages-target.txt"); target=1 ;;
    *) echo "setup: unknown option $opt" >&2; exit 2 ;;
  esac
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive

names() {  # the package names of a list, one a line
  sed -e 's/#.*//' -e 's/[[:space:]]//g' -e '/^$/d' "$1"
}

# SDL 1.2's -dev package is not multiarch, and SDL_image's and SDL_ttf's
# depend on it: their armhf files are unpacked instead (below), each beside
# the library package whose version it must match.
declare -A unpacked=([libsdl1.2-dev]=libsdl1.2debian [libsdl-image1.2-dev]=libsdl-image1.2
                     [libsdl-ttf2.0-dev]=libsdl-ttf2.0-0)

wanted=()
for list in "${lists[@]}"; do
  while read -r pkg; do wanted+=("$pkg"); done < <(names "$list")
done
if [ "$target" -eq 1 ]; then
  while read -r pkg; do
    case "$pkg" in *-dev) [ -n "${unpacked[$pkg]:-}" ] || wanted+=("$pkg:armhf") ;; esac
  done < <(names "$here/packages.txt")
  if ! dpkg --print-foreign-architectures | grep -x armhf > /dev/null; then
    echo "setup: adding the armhf architecture"
    $SUDO dpkg --add-architecture armhf
  fi
fi

missing=()
for pkg in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$pkg")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
else
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
[ "$target" -eq 1 ] || exit 0

# The unpacked armhf SDL files live in the armhf folders below /usr/local,
# which only the cross compiler and the armhf pkg-config path search.
triplet=arm-linux-gnueabihf
inc=/usr/local/include/$triplet
lib=/usr/local/lib/$triplet
stamp=$lib/pkgconfig/unpacked-dev.txt
want_stamp=""
for dev in "${!unpacked[@]}"; do
  want_stamp+="$dev=$(dpkg-query -W -f='${Version}' "${unpacked[$dev]}:armhf")"$'\n'
done
want_stamp=$(echo -n "$want_stamp" | sort)
if [ "$(cat "$stamp" 2>/dev/null)" != "$want_stamp" ]; then
  echo "setup: unpacking the armhf SDL development files into $inc and $lib"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  # apt downloads as its own user where that user may write.
  if id _apt > /dev/null 2>&1; then $SUDO chown _apt "$work"; fi
  (cd "$work" && while IFS== read -r dev version; do
     $SUDO apt-get download -qq "$dev:armhf=$version"
   done <<< "$want_stamp")
  for deb in "$work"/*.deb; do dpkg-deb -x "$deb" "$work/root"; done
  $SUDO mkdir -p "$inc" "$lib/pkgconfig"
  $SUDO cp -r "$work/root/usr/include/SDL" "$inc/"
  # The link names point at the libraries that the armhf packages installed.
  for so in "$work/root/usr/lib/$triplet"/*.so; do
    $SUDO ln -sfn "/usr/lib/$triplet/$(readlink "$so")" "$lib/$(basename "$so")"
  done
  for pc in "$work/root/usr/lib/$triplet/pkgconfig"/*.pc; do
    sed -e "s|^includedir=.*|includedir=/usr/local/include/$triplet|" -e "s|^libdir=.*|libdir=$lib|" "$pc" |
      $SUDO tee "$lib/pkgconfig/$(basename "$pc")" >/dev/null
  done
  echo "$want_stamp" | $SUDO tee "$stamp" >/dev/null
fi

# ARM programs start ARM programs (corvad starts correx), so the kernel must
# hand them to the emulator itself.
if [ ! -e /proc/sys/fs/binfmt_misc/qemu-arm ]; then
  echo "setup: registering qemu-arm-static for ARM programs"
  mountpoint -q /proc/sys/fs/binfmt_misc || $SUDO mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  update-binfmts --display qemu-arm >/dev/null 2>&1 || $SUDO update-binfmts --import qemu-arm
  $SUDO update-binfmts --enable qemu-arm
fi
