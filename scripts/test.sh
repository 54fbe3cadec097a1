#!/usr/bin/env bash
# Sets the machine up, builds the test build (Debug, AddressSanitizer + UBSan,
# warnings as errors) in build-test/ and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build-test -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=ON -DKX_WERROR=ON -DKX_BUILD_TESTS=ON
cmake --build build-test --parallel "$(nproc)"

export QT_QPA_PLATFORM=offscreen
# Control registrations of the tests go to a file of the test build, never to the user's registry
# (each test that registers or creates sets its own; this catches any that would not).
export KXCOM_REGISTRY=$PWD/build-test/kxcom-registry
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:intercept_tls_get_addr=0}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/lsan.supp}
source scripts/cups-test-daemon.sh
ctest --test-dir build-test --output-on-failure --parallel "$(nproc)"
bash scripts/fuzz.sh 60
