#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang in build-fuzz/ and runs one:
#   ./fuzz.sh NAME SECONDS [LIBFUZZER OPTIONS...]
# e.g. ./fuzz.sh fuzz_png 300 -timeout=10 -rss_limit_mb=2560
# The seed corpus is fuzz/corpus/NAME; new findings go to fuzz/findings/NAME.
# KY_JOBS caps the build's parallel jobs (all processors unless set).
set -euo pipefail
cd "$(dirname "$0")"
if [ $# -lt 1 ]; then echo "usage: ./fuzz.sh NAME [SECONDS]" >&2; exit 2; fi
NAME=$1; SECONDS_TO_RUN=${2:-60}
shift $(( $# < 2 ? $# : 2 ))

./tools/install-deps.sh

GEN=()
command -v ninja >/dev/null 2>&1 && GEN=(-G Ninja)
if [ ! -f build-fuzz/CMakeCache.txt ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz "${GEN[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
     -DKY_TESTS=OFF -DKY_FUZZ=ON
fi
cmake --build build-fuzz -j "${KY_JOBS:-$(nproc)}" --target "$NAME"

# The harness runs in a scratch folder (some searches write their logs to
# the working directory), with absolute corpus and findings paths so both
# still land here.
TOP=$(pwd)
mkdir -p "fuzz/findings/$NAME" "build-fuzz/corpus/$NAME"
SEEDS=()
[ -d "fuzz/corpus/$NAME" ] && SEEDS+=("$TOP/fuzz/corpus/$NAME")
# The build's UndefinedBehaviorSanitizer reports and goes on: stop at the
# first report instead, so that its input is kept as a finding.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
SCRATCH=$(mktemp -d "${TMPDIR:-/tmp}/$NAME-XXXXXX")
trap 'rm -rf "$SCRATCH"' EXIT
(cd "$SCRATCH" && "$TOP/build-fuzz/fuzz/$NAME" -max_total_time="$SECONDS_TO_RUN" \
   -artifact_prefix="$TOP/fuzz/findings/$NAME/" "$@" "$TOP/build-fuzz/corpus/$NAME" "${SEEDS[@]}")
