#!/usr/bin/env bash
# Fuzzes the formula engine: builds the libFuzzer target with clang in build-fuzz/ and runs it
# for the given seconds (default 60) on a scratch copy of the seeds. Exits non-zero on any
# finding (crash, leak, sanitizer report, timeout, memory limit); its input is kept in
# build-fuzz/artifacts/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

bash scripts/install-deps.sh

cmake -S tests/fuzz -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build build-fuzz --parallel "${KX_JOBS:-$(nproc)}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/expcalc-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r tests/fuzz/expcalc-seeds/. "$scratch/"
mkdir -p build-fuzz/artifacts

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
build-fuzz/fuzz_expcalc "$scratch" \
  -dict=tests/fuzz/expcalc.dict -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
  -max_total_time="$seconds" -artifact_prefix=build-fuzz/artifacts/ -print_final_stats=1
