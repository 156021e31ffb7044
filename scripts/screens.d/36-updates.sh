# The update window in each of its states (update-window-<state>.png).
cmake --build "$build" --target update_screens
tests/app/desktop.sh --x11 -- "$build/bin/update_screens" "$out"
