#!/usr/bin/env bash
# Sets the machine up, builds the Release build in build/ and starts the program with the
# arguments given (--root DIR: the folder of config.ini and Data/).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DKX_BUILD_TESTS=OFF
cmake --build build --parallel "$(nproc)"

# The program creates the grid control from the kxcom registry file ($KXCOM_REGISTRY, else
# ~/.config/kxcom/registry): register the module there first. kxregsvr says why it failed.
build/bin/kxregsvr build/bin/libKXGrid.so || exit $?

program=build/bin/prjQuillet
if [[ ! -x $program ]]; then
  echo "The build did not make $program." >&2
  exit 1
fi
if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} && -z ${QT_QPA_PLATFORM:-} ]]; then
  echo "There is no display to show the program on."
  echo "Run it under a virtual display instead:"
  echo "  apt-get install -y xvfb && xvfb-run -a $program $*"
  exit 1
fi
exec "$program" "$@"
