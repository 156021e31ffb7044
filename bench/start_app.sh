# Sourced by the process benchmarks.
# app_bin BUILD: the folder of the programs to measure. The default build-run
# is a Release build of the application and the hook, made here first.
app_bin() {
  local build=$1
  if [[ $build == build-run ]]; then
    cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF >/dev/null
    cmake --build "$build" --target vesh-agent veshagent-hook >/dev/null
  fi
  (cd "$build/bin" && pwd)
}

# Runs inside tests/app/desktop.sh.
# start_app BIN [MUTED] [SETTLE] [SETTINGS]: starts BIN/vesh-agent against the
# stand-in service, signed out and muted unless MUTED is false, with SETTINGS
# (further lines of the settings file) if given, closes the dashboard and
# waits SETTLE seconds (5) for the application to settle. Sets app_pid and
# app_log (its standard error; the caller's environment, such as
# QT_LOGGING_RULES, reaches the application).
start_app() {
  local bin=$1 muted=${2:-true} settle=${3:-5} settings=${4:-}
  mkdir -p "$XDG_CONFIG_HOME/vesh-agent"
  printf '[General]\nmuted=%s\napiBaseURL=%s\nsupabaseURL=%s\nsupabaseKey=%s\n' \
    "$muted" "$VESH_TEST_STANDIN_URL" "$VESH_TEST_STANDIN_URL" "$VESH_TEST_STANDIN_KEY" >"$XDG_CONFIG_HOME/vesh-agent/vesh-agent.ini"
  [[ -z $settings ]] || printf '%s\n' "$settings" >>"$XDG_CONFIG_HOME/vesh-agent/vesh-agent.ini"
  app_log=$VESH_TEST_DIR/app.log
  "$bin/vesh-agent" 2>"$app_log" &
  app_pid=$!
  local window=
  for _ in $(seq 600); do window=$(xdotool search --onlyvisible --name '^Vesh Agent$' 2>/dev/null | head -n1) && [[ -n $window ]] && break; sleep 0.05; done
  for _ in $(seq 600); do xdotool search --onlyvisible --name '^Vesh Agent Notch$' >/dev/null 2>&1 && break; sleep 0.05; done
  xdotool windowactivate --sync "$window" key --clearmodifiers alt+F4
  xdotool mousemove 960 900
  sleep "$settle"
}

stop_app() {
  kill -TERM "$app_pid"
  wait "$app_pid" || true
}
