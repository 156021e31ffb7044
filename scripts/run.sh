#!/usr/bin/env bash
# Builds the application (optimised, in build-run/) and starts it.
#   scripts/run.sh [--standin] [-- ARGS for vesh-agent]
# --standin also runs the stand-in service on 127.0.0.1 (port 8787, or
# VESH_STANDIN_PORT; 0 takes a free one) and points the application's service
# and sign-in addresses and key at it for this run only, so sign-in, account
# and speech work without the real service; it stops when the application ends.
# VESH_RUN_APP names an already built vesh-agent to start instead of building.
set -euo pipefail
cd "$(dirname "$0")/.."

standin=0
while [[ $# -gt 0 ]]; do
  case $1 in
    --standin) standin=1 ;;
    --) shift; break ;;
    *) echo "usage: scripts/run.sh [--standin] [-- ARGS]" >&2; exit 2 ;;
  esac
  shift
done

# Before the build: a build of several minutes that ends in this message helps nobody.
if [[ -z ${DISPLAY:-} ]]; then
  echo "scripts/run.sh: no X11 display (DISPLAY is unset); the application needs an X11 or XWayland session" >&2
  exit 1
fi

app=${VESH_RUN_APP:-}
if [[ -z $app ]]; then
  scripts/deps.sh
  build=build-run
  options=(-DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF)
  # A configure takes 10 s and more: only a tree without one, or made with
  # other options, gets it here; the build runs it again by itself when a
  # CMake file has changed.
  configured=0
  if [[ -f $build/build.ninja && -f $build/CMakeCache.txt ]]; then
    configured=1
    for option in "${options[@]}"; do
      name=${option#-D}
      grep -qE "^${name%%=*}:[A-Z]+=${name#*=}\$" "$build/CMakeCache.txt" || configured=0
    done
  fi
  ((configured)) || cmake -S . -B "$build" -G Ninja "${options[@]}" >/dev/null
  cmake --build "$build" --target vesh-agent veshagent-hook
  app=$build/bin/vesh-agent
fi

standin_pid=
stop_standin() {
  if [[ -n $standin_pid ]]; then
    kill "$standin_pid" 2>/dev/null || true
    wait "$standin_pid" 2>/dev/null || true  # 143 from the kill is its normal end
  fi
}
trap stop_standin EXIT

if ((standin)); then
  port_file=$(mktemp)
  /usr/bin/python3 tools/standin/standin.py --port "${VESH_STANDIN_PORT:-8787}" --auth-key standin-public-key \
    >"$port_file" &
  standin_pid=$!
  port=
  for _ in $(seq 100); do
    port=$(head -n1 "$port_file" 2>/dev/null || true)
    [[ $port =~ ^[0-9]+$ ]] && break
    port=
    kill -0 "$standin_pid" 2>/dev/null || break
    sleep 0.1
  done
  rm -f "$port_file"
  if [[ -z $port ]]; then
    echo "scripts/run.sh: the stand-in service did not start (is port ${VESH_STANDIN_PORT:-8787} taken?)" >&2
    exit 1
  fi
  standin_url=http://127.0.0.1:$port
  export VESHAGENT_API_BASE_URL=$standin_url VESHAGENT_SUPABASE_URL=$standin_url
  export VESHAGENT_SUPABASE_KEY=standin-public-key
  echo "scripts/run.sh: the stand-in service listens on $standin_url; sign-in, account and speech go to it"
fi

# A supervisor, an editor's stop button or a closed terminal signals this
# script alone: the application gets the same signal (it quits cleanly on
# SIGTERM and SIGHUP), and the script ends with its status, 0 after a clean
# quit. Ctrl+C becomes SIGTERM, since a script's background job starts with
# SIGINT ignored. Set only now, so a signal during the build still stops the
# script at once.
"$app" "$@" &
app_pid=$!
trap 'kill -TERM "$app_pid" 2>/dev/null || true' TERM INT
trap 'kill -HUP "$app_pid" 2>/dev/null || true' HUP
# A trapped signal interrupts wait; wait again until the application has ended.
while kill -0 "$app_pid" 2>/dev/null; do
  wait "$app_pid" || true
done
status=0
wait "$app_pid" || status=$?
exit "$status"
