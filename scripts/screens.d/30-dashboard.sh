# The dashboard window: overview states (first launch, part done, all done,
# speaking, listening failed, no tray host with its menu open), the palettes, and every page in its default
# state (dashboard-<page>-<state>.png). Sourced by scripts/screens.sh with
# $build and $out.
cmake --build "$build" --target dashboard_screens veshagent-hook
tests/app/desktop.sh --x11 -- "$build/bin/dashboard_screens" "$out"
