#!/usr/bin/env bash
# Renders every window and notable state of the application to PNG files:
#   scripts/screens.sh OUT
# Files are named <window>-<page or tab>-<state>.png. The application runs from
# a temporary HOME under Xvfb (the test desktop), with the state each screen
# needs seeded there, and writes its screens itself (VESH_SCREENS) after its
# first frame. Later screens: seed their state below and have the
# application's screens writer draw them.
set -euo pipefail
cd "$(dirname "$0")/.."
[[ $# -eq 1 ]] || { echo "usage: scripts/screens.sh OUT" >&2; exit 2; }
mkdir -p "$1"
out=$(cd "$1" && pwd)

scripts/deps.sh
build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF >/dev/null
cmake --build "$build" --target vesh-agent veshagent-hook

tests/app/desktop.sh --x11 -- scripts/screens-app.sh "$build" "$out"

# --- UI kit gallery: every kit view in each palette (kit-<page>-<palette>.png) ---
cmake --build "$build" --target kit_gallery
tests/app/desktop.sh --x11 -- "$build/bin/kit_gallery" "$out"
# --- end of the UI kit gallery ---

# --- each area's own screens: scripts/screens.d/*.sh, sourced in name order
# with $build (a Release build, tests off) and $out; each builds what it needs
# and runs it inside tests/app/desktop.sh ---
for part in scripts/screens.d/*.sh; do
  [[ -e $part ]] || continue
  echo "screens: $part" >&2
  # shellcheck source=/dev/null
  source "$part"
done

ls "$out"
