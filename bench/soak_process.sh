#!/usr/bin/env bash
# A compressed working day against the real application through the real hook:
#   bench/soak_process.sh [build-dir] [sessions, default 3000] [senders, default 8] [limit in s, default 600]
# Builds the application and the hook (Release, in build-run) unless another
# build folder is named, starts the application in a private desktop (Xvfb, a
# window manager, the stand-in service on 127.0.0.1, signed out and not muted,
# so every finished turn tries to speak and reports the account state) and
# drives it with bench/hook_traffic.py: session ids worked through by parallel
# agents (starts, prompts, tool events, permission requests answered by the
# hot key, ended by their session's end or withdrawn, stops, ends; one in
# twenty a Codex session without start or end). Prints a row every 15 s and
# twice at rest after the day: threads, descriptors, glibc arena heaps,
# resident memory and the log's size, then the growth over the day. Sending
# stops at the limit (600 s unless named) at the latest: sessions part-way
# are left there, requests still waiting are withdrawn, and the rows at rest
# come once no hook runs. The figures are to read, not to pass.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
sessions=${2:-3000}
senders=${3:-8}
limit=${4:-600}
export traffic=$PWD/bench/hook_traffic.py
source bench/start_app.sh
bin=$(app_bin "$build")

soak() {
  start_app "$1" false
  python3 "$traffic" day "$1/veshagent-hook" "$app_pid" "$app_log" --sessions "$2" --senders "$3" --limit "$4"
  stop_app
}

export -f soak start_app stop_app
tests/app/desktop.sh --x11 --wm -- bash -c 'soak "$0" "$1" "$2" "$3"' "$bin" "$sessions" "$senders" "$limit"
