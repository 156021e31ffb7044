#!/usr/bin/env bash
# Renders the narrator voices' preview clips (app/dashboard/voice/<voice>.mp3) with
# espeak-ng. The clips are committed; run this again only to change them.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/app/dashboard/voice"
mkdir -p "$out"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
render() {  # name, espeak voice, pitch, speed
  local name="$1" Name="${1^}"
  espeak-ng -v "$2" -p "$3" -s "$4" -w "$tmp/$name.wav" "Test update in ${Name}'s voice."
  lame --quiet -m m -b 48 --resample 22.05 "$tmp/$name.wav" "$out/$name.mp3"
}
render lauren en-us+f3 55 165
render hope en-us+f4 75 180
render adam en-us+m3 25 150
