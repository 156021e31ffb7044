# The notch's sessions tab: the empty state, every card kind with the key
# hints row, and the running cards (notch-sessions-<state>.png).
cmake --build "$build" --target notch_sessions_screens
tests/app/desktop.sh --x11 -- "$build/bin/notch_sessions_screens" "$out"
