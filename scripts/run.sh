#!/usr/bin/env bash
# Builds the application (optimised, in build-run/) and starts it.
#   scripts/run.sh [--standin] [-- ARGS for vesh-agent]
# --standin also runs the stand-in service on 127.0.0.1:8787 (the built-in
# default base URL), so sign-in, account and speech work without the real
# service; it stops when the application ends.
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

scripts/deps.sh
build=build-run
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF >/dev/null
cmake --build "$build" --target vesh-agent veshagent-hook

if [[ -z ${DISPLAY:-} ]]; then
  echo "scripts/run.sh: no X11 display (DISPLAY is unset); the application needs an X11 or XWayland session" >&2
  exit 1
fi

if ((standin)); then
  /usr/bin/python3 tools/standin/standin.py --port 8787 &
  standin_pid=$!
  trap 'kill "$standin_pid" 2>/dev/null; wait "$standin_pid" 2>/dev/null' EXIT
fi
status=0
"$build/bin/vesh-agent" "$@" || status=$?
exit "$status"
