# The notch's strip in each mood and its card open and closed, as the desktop
# shows them over a backdrop: without a compositor (the window cut to the
# notch's outline) and with one (notch-<strip|card>-<state>[-composited].png).
cmake --build "$build" --target notch_screens
tests/app/desktop.sh --x11 -- "$build/bin/notch_screens" "$out"
tests/app/desktop.sh --x11 -- bash -c 'xcompmgr & sleep 1; "$0" "$1" -composited; kill %1' \
  "$build/bin/notch_screens" "$out"
