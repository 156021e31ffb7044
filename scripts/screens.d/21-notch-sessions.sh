# The notch's sessions tab: the empty state, every card kind with the key
# hints row, the running cards, and requests whose subjects need care: hidden
# characters, a cut subject collapsed and open, a subject over 64 KiB
# (notch-sessions-<state>.png).
cmake --build "$build" --target notch_sessions_screens
tests/app/desktop.sh --x11 -- "$build/bin/notch_sessions_screens" "$out"
