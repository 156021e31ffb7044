#!/usr/bin/env bash
# Resident memory of the application around a burst of hook events:
#   bench/memory_process.sh [build-dir] [events, default 3000] [senders, default 8]
# Builds as bench/soak_process.sh does and starts the application the same
# way, warms it up with one request and one session; then five permission
# requests with a 1 MB command each are held while the senders send the events
# (short sessions: a start, three tools, an end), the requests are answered
# with the hot key and their sessions end. Prints
# resident memory before the burst, at its peak and 30 s after it (target:
# within 20 % of before), the application's threads and its glibc arena heaps.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
events=${2:-3000}
senders=${3:-8}
export traffic=$PWD/bench/hook_traffic.py
source bench/start_app.sh
bin=$(app_bin "$build")

burst() {
  start_app "$1"
  python3 "$traffic" burst "$1/veshagent-hook" "$app_pid" "$app_log" --events "$2" --senders "$3"
  stop_app
}

export -f burst start_app stop_app
tests/app/desktop.sh --x11 --wm -- bash -c 'burst "$0" "$1" "$2"' "$bin" "$events" "$senders"
