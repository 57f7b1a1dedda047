#!/usr/bin/env bash
# Writes the prompt files that the manifest tool lists (one line each: a
# path below /mnt/blackbox, a tab, what it says) into the tree OUT:
# espeak-ng speaks each text, sox makes it 16-kHz mono 16-bit PCM; a text
# that begins with "synth" is handed to sox as a synthesis. Each distinct
# sound is made once. Only files are written: nothing is played.
#   make_prompts.sh MANIFEST-TOOL OUT
set -euo pipefail
manifest_tool=$1
out=$2
for tool in espeak-ng sox; do
  command -v "$tool" >/dev/null || { echo "make_prompts: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
mkdir -p "$(dirname "$out")"
work=$(mktemp -d "$(dirname "$out")/.prompts.XXXXXX")
trap 'rm -rf "$work"' EXIT
tree=$work/tree
mkdir -p "$tree"
"$manifest_tool" > "$work/manifest"
while IFS=$'\t' read -r rel text; do
  [ -n "$rel" ] || continue
  key=$(printf '%s' "$text" | md5sum | cut -c1-16)
  sound=$work/$key.wav
  if [ ! -f "$sound" ]; then
    case "$text" in
      synth\ *)
        # shellcheck disable=SC2086  # the synthesis is a list of sox words
        sox -q -n -r 16000 -c 1 -b 16 -e signed-integer "$sound" $text ;;
      *)
        espeak-ng -v en -s 165 -w "$work/voice.wav" -- "$text"
        sox -q "$work/voice.wav" -r 16000 -c 1 -b 16 -e signed-integer "$sound" ;;
    esac
  fi
  mkdir -p "$tree/$(dirname "$rel")"
  cp "$sound" "$tree/$rel"
done < "$work/manifest"
rm -rf "$out"
mv "$tree" "$out"
