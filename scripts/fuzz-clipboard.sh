#!/usr/bin/env bash
# Fuzzes the design canvas's clipboard block with libFuzzer for SECONDS (default 300): builds the
# target with clang in build-fuzz-clipboard/ and runs it on a scratch copy of the seeds. Exits
# non-zero on any finding (crash, leak, sanitizer report, timeout, memory limit); its input is
# kept in build-fuzz-clipboard/artifacts/. Copy a finding into tests/fuzz/clipboard-seeds/ as
# finding-NAME once it is mended: the test build replays that folder.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz-clipboard

bash scripts/install-deps.sh

cmake -S tests/fuzz/clipboard -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --target fuzz_clipboard --parallel "${KX_JOBS:-$(nproc)}"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/clipboard-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r tests/fuzz/clipboard-seeds/. "$scratch/"
mkdir -p "$out/artifacts"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$out/fuzz_clipboard" "$scratch" \
  -max_len=65536 -rss_limit_mb=2048 -timeout=10 \
  -max_total_time="$seconds" -artifact_prefix="$out/artifacts/" -print_final_stats=1
