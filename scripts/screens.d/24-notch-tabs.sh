# The notch's usage, servers, routes and updates tabs, full and empty
# (notch-<tab>-<full|empty>.png), on the notch's black card.
cmake --build "$build" --target notch_tabs_screens
tests/app/desktop.sh --x11 -- "$build/bin/notch_tabs_screens" "$out"
