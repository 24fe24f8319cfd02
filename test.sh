#!/usr/bin/env bash
# Installs what is missing, builds with AddressSanitizer and
# UndefinedBehaviorSanitizer in build-test/, and runs every test through ctest.
set -euo pipefail
cd "$(dirname "$0")"

./tools/install-deps.sh

BUILD_DIR=${KY_TEST_BUILD_DIR:-build-test}
JOBS=$(nproc)
GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)

if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKY_SANITIZE=ON -DKY_TESTS=ON
else
  cmake "$BUILD_DIR" >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$JOBS"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
