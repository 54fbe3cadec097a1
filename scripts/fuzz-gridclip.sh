#!/usr/bin/env bash
# Fuzzes the grid's clipboard text (pasted into a sheet through the view, copied back, pasted
# and copied again, painted) with libFuzzer for SECONDS (default 300): builds the target with
# clang in build-fuzz-gridclip/ and runs it on a scratch copy of the seeds. Exits non-zero on
# any finding (crash, leak, sanitizer report, timeout, memory limit); its input is kept in
# build-fuzz-gridclip/artifacts/. Copy a finding into tests/KXGrid/fuzz/gridclip-findings/ once
# it is mended: the test build replays that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz-gridclip

bash scripts/install-deps.sh

cmake -S tests/KXGrid/fuzz/gridclip -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --target fuzz_gridclip --parallel "${KX_JOBS:-$(nproc)}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/gridclip-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp tests/KXGrid/fuzz/gridclip-seeds/* "$scratch/"
cp tests/KXGrid/fuzz/gridclip-findings/* "$scratch/" 2>/dev/null || true
mkdir -p "$out/artifacts"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$out/fuzz_gridclip" "$scratch" \
  -max_len=4096 -rss_limit_mb=2048 -timeout=10 \
  -max_total_time="$seconds" -artifact_prefix="$out/artifacts/" -print_final_stats=1
