#!/usr/bin/env bash
# Fuzzes the grid's picture data (raw bytes and base64 text, then saved, reloaded and painted)
# with libFuzzer for SECONDS (default 300) over a scratch copy of the seeds. Exits non-zero on any
# finding; its input is kept in build-fuzz-grid/artifacts/ (copy it to
# tests/KXGrid/fuzz/picture-findings/ so that the test build replays it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz-grid
mkdir -p "$out/artifacts"
scratch=$(mktemp -d "${TMPDIR:-/tmp}/grid-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp tests/KXGrid/fuzz/picture-seeds/* "$scratch/"
cp tests/KXGrid/fuzz/picture-findings/* "$scratch/" 2>/dev/null || true
# shellcheck disable=SC2046
clang++ -std=c++20 -O1 -g -fPIC -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all -DKX_FUZZ_MAIN \
  -IKXGrid -Iplatform/core -Iplatform/qt -Itests/KXGrid/fuzz $(pkg-config --cflags Qt6Gui) \
  tests/KXGrid/fuzz/fuzz_picture.cpp KXGrid/CKXPicture.cpp platform/core/kx/Base64.cpp \
  $(pkg-config --libs Qt6Gui) -o "$out/fuzz_picture"
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
"$out/fuzz_picture" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
  -artifact_prefix="$out/artifacts/" "$scratch"
