#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build-fuzz/ and runs one:
#   ./fuzz.sh NAME SECONDS
# The seed corpus is fuzz/corpus/NAME; new findings go to fuzz/findings/NAME.
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -lt 1 ]; then echo "usage: ./fuzz.sh NAME [SECONDS]" >&2; exit 2; fi
NAME=$1; SECONDS_TO_RUN=${2:-60}

./tools/install-deps.sh

GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DKY_TESTS=OFF -DKY_FUZZ=ON
fi
cmake --build build-fuzz -j "$(nproc)" --target "$NAME"

# Absolute paths: a harness may move into a scratch folder (the searches
# write their logs to the working directory), and its findings and corpus
# must still land here.
TOP=$(pwd)
mkdir -p "fuzz/findings/$NAME" "build-fuzz/corpus/$NAME"
SEEDS=()
[ -d "fuzz/corpus/$NAME" ] && SEEDS+=("$TOP/fuzz/corpus/$NAME")
"$TOP/build-fuzz/fuzz/$NAME" -max_total_time="$SECONDS_TO_RUN" \
   -artifact_prefix="$TOP/fuzz/findings/$NAME/" "$TOP/build-fuzz/corpus/$NAME" "${SEEDS[@]}"
