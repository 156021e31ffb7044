# The dashboard window: overview states (first launch, part done, all done,
# speaking, listening failed, no tray host with its menu open, a sign-in that
# could not start on 1024x768, 1366x768 and 1920x1080 screens, the sign-in and
# the plans page when no browser opens on 1024x768), the palettes,
# every page in its default state, and every page and settings pane on a
# 1024x768 screen (dashboard-<page>-<state>.png). Sourced by scripts/screens.sh with
# $build and $out.
cmake --build "$build" --target dashboard_screens veshagent-hook
tests/app/desktop.sh --x11 -- "$build/bin/dashboard_screens" "$out"
