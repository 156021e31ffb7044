#!/usr/bin/env bash
# The event socket under attack, against the real application as a process:
#   bench/socket_attack_process.sh [build-dir] [parts, default "crowd flood large"]
# Builds as bench/soak_process.sh does (Release, in build-run, unless another
# build folder is named) and, for each part, starts the application afresh in
# a private desktop (Xvfb, a window manager, the stand-in service on
# 127.0.0.1, muted) with an always-allow rule for Bash commands beginning
# "echo allowed", so that a request's answer shows it was handled; the parts
# are driven by bench/socket_attack.py:
#   crowd  the connection table full but for 4 slots with permission requests
#          nobody answers, then 30 s of 8 loops of real hook runs (allowed
#          requests) and 4 loops of raw newcomers writing 0-300 us after
#          connecting: how many were answered or handled, turned away with a
#          reason, or ended with nothing (which should never happen), and
#          whether every held request still waits;
#   flood  one connection writing 64 MB of empty lines, then (a fresh
#          application) 48 MB of "x" lines, while an honest client sends an
#          allowed request every 100 ms: its median and worst wait, resident
#          memory at rest, at the peak and up to 60 s after the flood;
#   large  100 MB through the hook, as a tool call's command (its line
#          carries it twice, as the tool's input and as the subject: 200 MB)
#          and as a prompt (then that session's end): how long the hook took,
#          resident memory before, at the peak and up to 60 s after each.
# Takes about seven minutes once built. The figures are to read, not to pass.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
parts=${2:-crowd flood large}
export driver=$PWD/bench/socket_attack.py
source bench/start_app.sh
bin=$(app_bin "$build")

attack() {
  local bin=$1 parts=$2 rule='allowRules=[{"tool":"Bash","pattern":"echo allowed *"}]'
  run() {
    # The first start moved the settings to vesh-agent.conf: each start writes them anew.
    rm -f "$XDG_CONFIG_HOME/vesh-agent/vesh-agent.conf"
    start_app "$bin" true 5 "$rule"
    python3 "$driver" "$1" "$bin/veshagent-hook" "$app_pid" "${@:2}"
    stop_app
  }
  for part in $parts; do
    echo "== $part (load average $(cut -d' ' -f1-3 /proc/loadavg))"
    case $part in
      crowd) run crowd ;;
      flood)
        run flood --megabytes 64 --text ''
        run flood --megabytes 48 --text x
        ;;
      large) run large --megabytes 100 ;;
      *) echo "unknown part $part (crowd, flood, large)" >&2; return 2 ;;
    esac
  done
}

export -f attack start_app stop_app
tests/app/desktop.sh --x11 --wm -- bash -c 'attack "$0" "$1"' "$bin" "$parts"
