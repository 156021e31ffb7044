# The dashboard's settings, voice, servers and routes pages in their states
# (dashboard-settings-*, dashboard-voice-*, dashboard-servers-*,
# dashboard-routes-*). Sourced by scripts/screens.sh with $build and $out.
cmake --build "$build" --target dashboard_settings_screens
tests/app/desktop.sh --x11 -- "$build/bin/dashboard_settings_screens" "$out"
