#!/usr/bin/env bash
# Fuzzes the template stream and the settings file with libFuzzer for SECONDS each (default
# 300). Builds both targets with clang (build-fuzz-template/, build-fuzz-settings/), seeds the
# template target with the test fixtures' templates and the settings target with the
# committed settings files, and keeps each corpus in its build folder between runs. Exits
# non-zero on any finding (crash, leak, sanitizer report, timeout, memory limit, a value or a
# template that does not come back as written); its input is kept in the build folder's
# artifacts/. KX_FUZZ_FORK=N runs N worker processes per target (libFuzzer's -fork).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-300}
fork=${KX_FUZZ_FORK:-0}

bash scripts/install-deps.sh

build() {
  cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ >/dev/null
  cmake --build "$2" --parallel "${KX_JOBS:-$(nproc)}"
}
build tests/KxWnd/fuzz build-fuzz-template
build tests/platform/fuzz build-fuzz-settings

tpl=build-fuzz-template
rm -rf "$tpl/seeds"
cmake -DOUT="$tpl/seeds" -P tests/fixtures/run_all.cmake
mkdir -p "$tpl/corpus" "$tpl/artifacts" build-fuzz-settings/corpus build-fuzz-settings/artifacts
find "$tpl/seeds" -maxdepth 1 -name '*.tpl' -size -16k -exec cp {} "$tpl/corpus/" \;
cp tests/platform/fuzz/settings-seeds/* build-fuzz-settings/corpus/

# Qt builds fontconfig's font list once, at the first text measured, and keeps it.
supp=$(mktemp "${TMPDIR:-/tmp}/fuzz-lsan.XXXXXX")
trap 'rm -f "$supp"' EXIT
cat tests/lsan.supp > "$supp"
echo 'leak:libfontconfig.so' >> "$supp"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run() { # target folder dict max_len
  local extra=()
  [[ "$fork" -gt 0 ]] && extra=(-fork="$fork")
  "$2/$1" "$2/corpus" -dict="$3" -max_len="$4" -timeout=10 -rss_limit_mb=2048 \
    -max_total_time="$seconds" -artifact_prefix="$2/artifacts/" -print_final_stats=1 "${extra[@]}"
}
run fuzz_template "$tpl" tests/KxWnd/fuzz/template.dict 16384
# Every settings round writes files atomically (with a sync): keep them in memory when we can.
[[ -w /dev/shm ]] && export TMPDIR=/dev/shm
run fuzz_settings build-fuzz-settings tests/platform/fuzz/settings.dict 4096
