#!/usr/bin/env bash
# Installs what is missing, builds Release in build/ and starts the program.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
if [ ! -f build/CMakeCache.txt ]; then
  cmake -S . -B build "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DKY_TESTS=OFF
fi
cmake --build build -j "$(nproc)"

APP=build/Source/KelvaryBody
if [ -x "$APP" ]; then
  exec "$APP" "$@"
else
  echo "The libraries are built; the application itself is not built yet."
fi
