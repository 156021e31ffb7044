#!/usr/bin/env bash
# Bursts through the real hook program to the application as a process, in a
# private desktop under Xvfb and a window manager (Release build):
#   bench/bursts_process.sh [build-dir] [phases, default "a b c"]
# (a) one permission request whose command is 8 MB, answered with Ctrl+Alt+Y
#     once its card is on screen;
# (b) 500 sessions with 2 events each (a start and a tool), sent 50 hooks at a
#     time with the card held open by the pointer, then the 500 sessions' ends;
# (c) 200 permission requests at once, answered by 200 presses of Ctrl+Alt+Y
#     (real X key events through the application's hot keys).
# For each: the longest event-loop stall (the application's own probe,
# VESH_STALL_PROBE), resident memory before, at its peak and after, and for
# (a) and (c) the time from the last key press until every hook has its answer.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
phases=${2:-a b c}
source bench/start_app.sh
bin=$(app_bin "$build")

measure() {
  local bin=$1 phases=$2 dir=$VESH_TEST_DIR
  local log=$dir/app.log rss_log=$dir/rss.log
  now() { date +%s%3N; }
  rss() { awk '/VmRSS/ {print $2}' "/proc/$pid/status"; }
  mb() { awk -v k="$1" 'BEGIN {printf "%.0f MB", k / 1024}'; }
  # The longest stall the probe logged between two times (ms since the epoch).
  stall() {
    awk -v a="$1" -v b="$2" '/event loop stalled/ {
        for (i = 1; i <= NF; i++) if ($i == "stalled") n = $(i + 1); t = $NF
        if (t >= a && t <= b + n && n > max) max = n }
      END {printf "%d ms", max}' "$log"
  }
  peak() { awk -v a="$1" -v b="$2" '$1 >= a && $1 <= b && $2 > max {max = $2} END {print max + 0}' "$rss_log"; }
  frames() { grep -c "notch card frame at" "$log" || true; }
  # Hooks run in the background, each noting when it exited.
  hook_at() {  # payload-file name
    ("$bin/veshagent-hook" claude-code <"$1" >"$2.out"; now >"$2.done") &
  }

  # Muted, and the service is the stand-in on 127.0.0.1: no speech leaves.
  VESH_STALL_PROBE=1 QT_LOGGING_RULES="engine.debug=true" start_app "$bin" true 3
  pid=$app_pid
  (while kill -0 "$pid" 2>/dev/null; do echo "$(now) $(rss)"; sleep 0.05; done >"$rss_log") &
  local sampler=$!
  local start_rss
  start_rss=$(rss)
  echo "resident at rest: $(mb "$start_rss")"

  # (a) one request with an 8 MB command.
  if [[ $phases == *a* ]]; then
  python3 -c 'import json, sys; print(json.dumps({"hook_event_name": "PermissionRequest", "session_id": "big",
    "cwd": sys.argv[1], "tool_name": "Bash", "tool_input": {"command": "echo " + "x" * (8 << 20)}}))' "$HOME" >"$dir/big.json"
  local before t0 t1 seen
  before=$(rss); seen=$(frames); t0=$(now)
  hook_at "$dir/big.json" "$dir/big"
  for _ in $(seq 1800); do (($(frames) > seen)) && break; sleep 0.1; done
  local shown=$(($(now) - t0))
  sleep 0.3
  xdotool key ctrl+alt+y
  local pressed
  pressed=$(now)
  for _ in $(seq 1800); do [[ -f $dir/big.done ]] && break; sleep 0.1; done
  t1=$(now)
  sleep 3
  local answered=no
  grep -q '"allow"' "$dir/big.out" 2>/dev/null && answered=yes
  echo "(a) 8 MB request: card on screen after ${shown} ms, answered $answered $(($(cat "$dir/big.done" 2>/dev/null || echo "$t1") - pressed)) ms after the key;" \
    "longest stall $(stall "$t0" "$t1"); resident before $(mb "$before"), peak $(mb "$(peak "$t0" "$(now)")"), after $(mb "$(rss)")"
  sleep 7  # the card closes by itself
  fi

  # (b) 500 sessions × 2 events, with the card open under the pointer.
  if [[ $phases == *b* ]]; then
  xdotool mousemove 960 10
  sleep 2
  before=$(rss); t0=$(now)
  for ((i = 0; i < 500; i++)); do
    printf '{"hook_event_name":"SessionStart","session_id":"burst-%d","cwd":"%s/p%d"}' "$i" "$HOME" "$i" >"$dir/s$i.json"
    printf '{"hook_event_name":"PreToolUse","session_id":"burst-%d","cwd":"%s/p%d","tool_name":"Bash","tool_input":{"command":"make step-%d"}}' \
      "$i" "$HOME" "$i" "$i" >"$dir/t$i.json"
  done
  t0=$(now)
  local batch
  for ((i = 0; i < 500; i += 25)); do
    batch=()
    for ((j = i; j < i + 25; j++)); do "$bin/veshagent-hook" claude-code <"$dir/s$j.json" >/dev/null & batch+=($!); done
    for ((j = i; j < i + 25; j++)); do "$bin/veshagent-hook" claude-code <"$dir/t$j.json" >/dev/null & batch+=($!); done
    wait "${batch[@]}" || true
  done
  local sent
  sent=$(now)
  sleep 5
  t1=$(now)
  local peak_b
  peak_b=$(peak "$t0" "$t1")
  echo "(b) 500 sessions × 2 events: sent in $((sent - t0)) ms; longest stall $(stall "$t0" "$t1");" \
    "resident before $(mb "$before"), peak $(mb "$peak_b"), with the sessions $(mb "$(rss)")"
  t0=$(now)
  for ((i = 0; i < 500; i++)); do
    printf '{"hook_event_name":"SessionEnd","session_id":"burst-%d","cwd":"%s/p%d"}' "$i" "$HOME" "$i" >"$dir/e$i.json"
  done
  for ((i = 0; i < 500; i += 50)); do
    batch=()
    for ((j = i; j < i + 50; j++)); do "$bin/veshagent-hook" claude-code <"$dir/e$j.json" >/dev/null & batch+=($!); done
    wait "${batch[@]}" || true
  done
  xdotool mousemove 960 900
  sleep 8
  t1=$(now)
  echo "    their 500 ends: longest stall $(stall "$t0" "$t1"); peak $(mb "$(peak "$t0" "$t1")"), after $(mb "$(rss)")" \
    "(start $(mb "$start_rss"))"
  fi

  # (c) 200 requests at once, then 200 presses of the allow key.
  if [[ $phases == *c* ]]; then
  before=$(rss); t0=$(now)
  for ((i = 0; i < 200; i++)); do
    printf '{"hook_event_name":"PermissionRequest","session_id":"ask-%d","cwd":"%s/q%d","tool_name":"Bash","tool_input":{"command":"make ask-%d"}}' \
      "$i" "$HOME" "$i" "$i" >"$dir/r$i.json"
    hook_at "$dir/r$i.json" "$dir/r$i"
  done
  sleep 5
  xdotool mousemove 960 10  # holds the card open
  sleep 2
  local keys=()
  for ((i = 0; i < 200; i++)); do keys+=(ctrl+alt+y); done
  local first_press
  first_press=$(now)
  xdotool key --delay 15 "${keys[@]}"
  pressed=$(now)
  for _ in $(seq 600); do (($(ls "$dir"/r*.done 2>/dev/null | wc -l) == 200)) && break; sleep 0.1; done
  t1=$(now)
  local done_count allowed last
  done_count=$(ls "$dir"/r*.done 2>/dev/null | wc -l)
  allowed=$(cat "$dir"/r*.out 2>/dev/null | grep -c '"allow"' || true)
  last=$(cat "$dir"/r*.done 2>/dev/null | sort -n | tail -n1)
  echo "(c) 200 requests: 200 key presses in $((pressed - first_press)) ms; $done_count hooks answered ($allowed allowed)," \
    "the last $((last - pressed)) ms after the last key press; longest stall $(stall "$t0" "$t1");" \
    "resident before $(mb "$before"), peak $(mb "$(peak "$t0" "$t1")"), after $(mb "$(rss)")"
  xdotool mousemove 960 900
  fi

  kill -TERM "$pid"; wait "$pid" || true
  kill "$sampler" 2>/dev/null || true
}

export -f measure start_app
tests/app/desktop.sh --x11 --wm -- bash -c 'measure "$0" "$1"' "$bin" "$phases"
