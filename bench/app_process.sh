#!/usr/bin/env bash
# The application as a process, in a private desktop under Xvfb (Release build):
#   bench/app_process.sh [build-dir] [starts]
# - start to the dashboard's first frame: median, min and max over N starts
#   (from just before exec to the frame, as the application logs it);
# - idle, dashboard closed, no sessions: resident memory, and CPU over 60 s.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-run}
starts=${2:-10}
if [[ $build == build-run ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF >/dev/null
  cmake --build "$build" --target vesh-agent veshagent-hook >/dev/null
fi
app=$(cd "$build/bin" && pwd)/vesh-agent

measure() {
  local app=$1 starts=$2 times=()
  export QT_LOGGING_RULES="engine.debug=true"
  for ((i = 0; i < starts; i++)); do
    local log=$VESH_TEST_DIR/start-$i.log
    local t0
    t0=$(date +%s%3N)
    "$app" 2>"$log" &
    local pid=$!
    for _ in $(seq 600); do grep -q "dashboard first frame at" "$log" && break; sleep 0.05; done
    local t1
    t1=$(grep -o "dashboard first frame at [0-9]*" "$log" | awk '{print $5}')
    times+=($((t1 - t0)))
    kill -TERM "$pid"; wait "$pid" || true
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {printf "start to first frame: median %d ms, min %d ms, max %d ms (%d starts)\n", a[int((NR+1)/2)], a[1], a[NR], NR}'

  unset QT_LOGGING_RULES
  "$app" 2>/dev/null &
  local pid=$!
  local window=
  for _ in $(seq 600); do window=$(xdotool search --onlyvisible --name '^Vesh Agent$' 2>/dev/null | head -n1) && [[ -n $window ]] && break; sleep 0.05; done
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  sleep 5
  local hz ticks0 ticks1 rss
  hz=$(getconf CLK_TCK)
  ticks0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 60
  ticks1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  rss=$(awk '/VmRSS/ {print $2}' "/proc/$pid/status")
  awk -v r="$rss" -v t=$((ticks1 - ticks0)) -v hz="$hz" 'BEGIN {
    printf "idle, dashboard closed: resident %.1f MB, CPU %.3f%% of one core over 60 s\n", r / 1024, 100 * t / hz / 60 }'
  kill -TERM "$pid"; wait "$pid" || true
}

export -f measure
tests/app/desktop.sh --x11 --wm -- bash -c 'measure "$0" "$1"' "$app" "$starts"
