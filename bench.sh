#!/usr/bin/env bash
# Builds the benchmarks in Release (build-bench/) and runs them all,
# or only those whose names are given: ./bench.sh bench_mesh_warp
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
if [ ! -f build-bench/CMakeCache.txt ]; then
  cmake -S . -B build-bench "${GEN[@]}" -DCMAKE_BUILD_TYPE=Release -DKY_TESTS=OFF -DKY_BENCH=ON
fi
cmake --build build-bench -j "$(nproc)"

if [ $# -gt 0 ]; then names=("$@"); else
  names=(); for f in bench/*.cpp; do [ -e "$f" ] && names+=("$(basename "${f%.cpp}")"); done
fi
for n in "${names[@]}"; do
  echo "== $n"
  "./build-bench/bench/$n"
done
