#!/usr/bin/env bash
# Fuzzes the template library files' readers (Templates.dat, MyTemp.dat) with libFuzzer for SECONDS
# (default 60): builds the target with clang in build-fuzz-library/ and runs it on a scratch copy of
# the committed seeds and the library fixtures. Exits non-zero on any finding; its input is kept in
# build-fuzz-library/artifacts/ (add it to tests/app/fuzz/library-seeds/ once mended: the test
# build replays them).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz-library

bash scripts/install-deps.sh

cmake -S tests/app/fuzz -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --parallel "${KX_JOBS:-$(nproc)}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/library-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r tests/app/fuzz/library-seeds/. "$scratch/"
python3 tests/fixtures/make_library_fixtures.py "$scratch/fixtures"
mv "$scratch"/fixtures/*.dat "$scratch/" && rmdir "$scratch/fixtures"
mkdir -p "$out/artifacts"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$out/fuzz_library" "$scratch" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -artifact_prefix="$out/artifacts/" -print_final_stats=1
