# The usage page (3M, 6M, a custom range with no days, before the first
# report, a hovered card, the sessions table at 899 wide) and the board (every
# status line, empty), drawn by dashboard_usage_screens in the test desktop.
cmake --build "$build" --target dashboard_usage_screens
tests/app/desktop.sh --x11 -- "$build/bin/dashboard_usage_screens" "$out"
