#!/usr/bin/env bash
# Builds the Debian package from the install rules:
#   scripts/package.sh [build-dir]    (default build-package, a Release build)
# and prints the path of the .deb. Install it with
#   sudo apt install ./vesh-agent_<version>-<build>_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh
build=${1:-build-package}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESH_TESTS=OFF -DVESH_BENCH=OFF >/dev/null
cmake --build "$build" --target vesh-agent veshagent-hook
rm -f "$build"/vesh-agent_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$(cd "$build" && pwd)"/vesh-agent_*.deb
