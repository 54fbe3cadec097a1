#!/usr/bin/env bash
# Fuzzes the exchange library's reader with libFuzzer for SECONDS (default 300), the byte-built
# fixtures (xls_bytes.py, other_writers.py) and our own written workbooks as the seed corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz-xls
mkdir -p "$out/corpus"
python3 tests/fixtures/xls_bytes.py "$out/seeds"
python3 tests/xlsexchange/other_writers.py "$out/seeds/others"
find "$out/seeds/xls" "$out/seeds/others" -name '*.xls' -size -200k -exec cp {} "$out/corpus/" \;
cp tests/fixtures/xls/*.xls "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -Ixlsexchange -Iplatform/core \
  tests/xlsexchange/fuzz/fuzz_xls.cpp xlsexchange/*.cpp platform/core/kx/*.cpp \
  -o "$out/fuzz_xls"
"$out/fuzz_xls" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 "$out/corpus"
