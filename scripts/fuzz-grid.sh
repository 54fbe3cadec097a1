#!/usr/bin/env bash
# Fuzzes the grid's readers with libFuzzer, each target for SECONDS (default 300): picture data
# (fuzz_picture: raw bytes and base64 text, then saved, reloaded and painted), the binary
# workbook file (fuzz_grid_file) and the XML workbook (fuzz_grid_xml), both saved, reloaded and
# painted when accepted, and the clipboard text (fuzz_gridclip: pasted through the view, copied
# back, pasted and copied again equal, painted). Seeds: the picture seeds and the fixtures make_grid_fixtures.py writes,
# with the findings of earlier runs. Builds the CMake project tests/KXGrid/fuzz with clang in
# build-fuzz-grid/. Exits non-zero on any finding; its input is kept in
# build-fuzz-grid/artifacts/ (copy it to tests/KXGrid/fuzz/picture-findings/,
# grid-file-findings/, grid-xml-findings/ or gridclip-findings/ so that the test build replays it).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
out=build-fuzz-grid

bash scripts/install-deps.sh
cmake -S tests/KXGrid/fuzz -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$out" --parallel "${KX_JOBS:-4}" --target fuzz_picture fuzz_grid_file fuzz_grid_xml fuzz_gridclip

scratch=$(mktemp -d "${TMPDIR:-/tmp}/grid-corpus.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
python3 tests/fixtures/make_grid_fixtures.py "$scratch/fixtures"
mkdir -p "$scratch/picture" "$scratch/file" "$scratch/xml" "$scratch/clip" "$out/artifacts"
fixtures=$scratch/fixtures/grid
cp tests/KXGrid/fuzz/picture-seeds/* "$scratch/picture/"
cp "$fixtures"/*.pd "$fixtures"/hostile/*.pd "$scratch/file/"
cp tests/fixtures/grid/*.xml "$fixtures"/hostile-xml/*.xml "$scratch/xml/"
cp tests/KXGrid/fuzz/gridclip-seeds/* "$scratch/clip/"
cp tests/KXGrid/fuzz/picture-findings/* "$scratch/picture/" 2>/dev/null || true
cp tests/KXGrid/fuzz/grid-file-findings/* "$scratch/file/" 2>/dev/null || true
cp tests/KXGrid/fuzz/grid-xml-findings/* "$scratch/xml/" 2>/dev/null || true
cp tests/KXGrid/fuzz/gridclip-findings/* "$scratch/clip/" 2>/dev/null || true

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
run() { # target corpus [options]
  local target=$1 corpus=$2
  shift 2
  echo "== $target for $seconds s"
  "$out/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$out/artifacts/$target-" -print_final_stats=1 "$@" "$scratch/$corpus"
}
run fuzz_picture picture
run fuzz_grid_file file
run fuzz_grid_xml xml -dict=tests/KXGrid/fuzz/grid_xml.dict
run fuzz_gridclip clip -max_len=4096
