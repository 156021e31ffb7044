#!/usr/bin/env bash
# Builds everything and runs every test.
#   scripts/test.sh [--sanitize] [build-dir]
# --sanitize builds with AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug, in build-asan/ unless a folder is named) and runs the same tests
# under them.
set -euo pipefail
cd "$(dirname "$0")/.."

sanitize=0
build=
for arg in "$@"; do
  case $arg in
    --sanitize) sanitize=1 ;;
    -*) echo "usage: scripts/test.sh [--sanitize] [build-dir]" >&2; exit 2 ;;
    *) build=$arg ;;
  esac
done

scripts/deps.sh
# Compiler results are cached by paths relative to the checkout, so a fresh
# clone reuses what an earlier one compiled.
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
if ((sanitize)); then
  build=${build:-build-asan}
  # Line tables are all a sanitizer's report needs, and the QML compiler's
  # generated C++ is not ours to check: both halve what this build costs.
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 \
    -DCMAKE_UNITY_BUILD=ON -DVESH_SANITIZE=ON -DVESH_QML_BYTECODE_ONLY=ON >/dev/null
  # Leaks are reported for the engine side; the application's tests set
  # detect_leaks=0 themselves, since Qt Quick, PulseAudio and GStreamer keep
  # allocations to the end.
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
else
  build=${build:-build}
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_UNITY_BUILD=ON >/dev/null
fi
cmake --build "$build"
# Two tests per processor: the application's tests spend most of their time
# waiting on timers, X and D-Bus (measured on 2 cores against one per
# processor: a quarter less time for the application's tests, an eighth less
# for the engine's).
ctest --test-dir "$build" --output-on-failure -j "$((2 * $(nproc)))"
