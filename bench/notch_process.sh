#!/usr/bin/env bash
# The notch in the application as a process, in a private desktop under Xvfb
# and a window manager (Release build):
#   bench/notch_process.sh [build-dir] [requests] [after]
# - a hook's permission request to the card's first frame on screen: median,
#   min and max over N requests (each answered with Ctrl+Alt+Y, then the card
#   left to close);
# - idle with the strip shown and no sessions: CPU over 60 s.
# With `after` (seconds), the first request goes that long after the
# application starts (agents already waiting at login) rather than 2 s after
# the notch shows; its own card time and the longest event-loop stall from it
# until 5 s later (shown, answered, closing) are reported, and idle is skipped.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
requests=${2:-10}
after=${3:-}
if [[ $build == build-run ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF >/dev/null
  cmake --build "$build" --target vesh-agent veshagent-hook >/dev/null
fi
bin=$(cd "$build/bin" && pwd)

measure() {
  local bin=$1 requests=$2 after=$3 times=()
  local log=$VESH_TEST_DIR/app.log
  local started
  started=$(date +%s%3N)
  VESH_STALL_PROBE=1 QT_LOGGING_RULES="engine.debug=true" "$bin/vesh-agent" 2>"$log" &
  local pid=$!
  if [[ -n $after ]]; then
    sleep "$(awk -v s="$started" -v a="$after" -v n="$(date +%s%3N)" 'BEGIN {d = s + a * 1000 - n; print (d > 0 ? d : 0) / 1000}')"
  else
    for _ in $(seq 600); do xdotool search --onlyvisible --name '^Vesh Agent Notch$' >/dev/null 2>&1 && break; sleep 0.05; done
    sleep 2
  fi
  for ((i = 0; i < requests; i++)); do
    local seen t0 t1
    seen=$(grep -c "notch card frame at" "$log" || true)
    t0=$(date +%s%3N)
    printf '{"hook_event_name":"PermissionRequest","session_id":"bench-%d","cwd":"%s","tool_name":"Bash","tool_input":{"command":"make bench-%d"}}' \
      "$i" "$HOME" "$i" | "$bin/veshagent-hook" claude-code >/dev/null &
    local hook=$!
    # Wait without polling hard: each check starts processes that would take
    # the processor from the application being measured.
    sleep 0.5
    for _ in $(seq 100); do (($(grep -c "notch card frame at" "$log" || true) > seen)) && break; sleep 0.1; done
    if (($(grep -c "notch card frame at" "$log" || true) == seen)); then
      echo "request $i: no card within 10 s"
      kill "$hook" 2>/dev/null || true
      continue
    fi
    t1=$(grep -o "notch card frame at [0-9]*" "$log" | tail -n1 | awk '{print $5}')
    times+=($((t1 - t0)))
    xdotool key ctrl+alt+y
    wait "$hook" || true
    sleep 7  # the card closes by itself
    if ((i == 0)) && [[ -n $after ]]; then
      awk -v a="$t0" -v b="$((t0 + 5000))" -v shown="$((t1 - t0))" -v at="$((t0 - started))" '
        /event loop stalled/ {
          for (k = 1; k <= NF; k++) if ($k == "stalled") n = $(k + 1); t = $NF
          if (t >= a && t <= b + n && n > max) max = n }
        END {printf "first request, sent %d ms after start: card on screen after %d ms; longest stall until 5 s later %d ms\n", at, shown, max}' "$log"
    fi
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "request to card first frame: median %d ms, min %d ms, max %d ms (%d requests)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'
  kill -TERM "$pid"; wait "$pid" || true
  [[ -z $after ]] || return 0

  # Idle: the strip shown, no sessions, the dashboard closed, the pointer away.
  "$bin/vesh-agent" 2>/dev/null &
  pid=$!
  local window=
  for _ in $(seq 600); do window=$(xdotool search --onlyvisible --name '^Vesh Agent$' 2>/dev/null | head -n1) && [[ -n $window ]] && break; sleep 0.05; done
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  xdotool mousemove 960 900
  sleep 5
  local hz ticks0 ticks1
  hz=$(getconf CLK_TCK)
  ticks0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 60
  ticks1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  awk -v t=$((ticks1 - ticks0)) -v hz="$hz" 'BEGIN {
    printf "idle, strip shown, no sessions: CPU %.3f%% of one core over 60 s\n", 100 * t / hz / 60 }'
  kill -TERM "$pid"; wait "$pid" || true
}

export -f measure
tests/app/desktop.sh --x11 --wm -- bash -c 'measure "$0" "$1" "$2"' "$bin" "$requests" "$after"
