#!/usr/bin/env bash
# Fuzzes the legacy grid file reader (TKXGridFile::LoadFromStream) with libFuzzer for SECONDS
# (default 300): clang, -fsanitize=fuzzer,address,undefined, the .grd fixtures and the committed
# seeds and findings (tests/app/fuzz/grd-seeds/) as the corpus. Exits non-zero on any finding; its
# input is kept in build-fuzz-grd/artifacts/ (copy it to tests/app/fuzz/grd-seeds/ once mended:
# the test build replays them).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz-grd

bash scripts/install-deps.sh

mkdir -p "$out/artifacts"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/grd-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 tests/fixtures/make_grd_fixtures.py "$scratch/fixtures"
find "$scratch/fixtures/grd" -name '*.grd' -size -64k -exec cp {} "$scratch/" \;
rm -rf "$scratch/fixtures"
cp tests/app/fuzz/grd-seeds/* "$scratch/"

# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -DKX_FUZZ_MAIN \
  -Iapp -Iplatform/core -Iplatform/qt -Itests/app/fuzz $(pkg-config --cflags Qt6Core) \
  tests/app/fuzz/fuzz_grd.cpp app/untKXGridFile.cpp platform/qt/kx/QtBytes.cpp platform/core/kx/*.cpp \
  $(pkg-config --libs Qt6Core) -o "$out/fuzz_grd"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$out/fuzz_grd" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$out/artifacts/" -print_final_stats=1 "$scratch"
