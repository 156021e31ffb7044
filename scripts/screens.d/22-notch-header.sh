# The notch card's header and tab bar in four states (notch-header-<state>.png),
# a contact sheet of the pixel cat's moods, poses and gazes (notch-cat-sheet.png)
# and the attention ring's frames (notch-ring-frames.png), on black.
cmake --build "$build" --target notch_header_screens
tests/app/desktop.sh --x11 -- "$build/bin/notch_header_screens" "$out"
