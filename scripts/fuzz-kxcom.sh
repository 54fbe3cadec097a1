#!/usr/bin/env bash
# Fuzzes the kxcom registry file's reader with libFuzzer for SECONDS (default 60) on a scratch copy
# of the seeds. Exits non-zero on any finding; its input is kept in build-fuzz-kxcom/artifacts/
# (add it to tests/platform/fuzz/kxcom-registry-seeds/ once mended: the test build replays them).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
out=build-fuzz-kxcom

bash scripts/install-deps.sh

mkdir -p "$out/artifacts"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -Iplatform/qt -Iplatform/core \
  tests/platform/fuzz/fuzz_kxcom_registry.cpp platform/qt/kx/kxcomRegistryText.cpp \
  platform/qt/kx/kxcomTypes.cpp platform/core/kx/*.cpp \
  -o "$out/fuzz_kxcom_registry"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kxcom-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -r tests/platform/fuzz/kxcom-registry-seeds/. "$scratch/"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
"$out/fuzz_kxcom_registry" "$scratch" -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
  -max_total_time="$seconds" -artifact_prefix="$out/artifacts/" -print_final_stats=1
