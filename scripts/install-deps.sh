#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# A quick no-op when everything is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libqt6sql6-sqlite qt6-translations-l10n sqlite3 libsqlite3-dev
  libxml2-dev libxml2-utils libcurl4-openssl-dev libjpeg62-turbo-dev
  libgtest-dev libbenchmark-dev
  fonts-arphic-uming fonts-liberation2
  poppler-utils zbar-tools zint zxing-cpp-tools python3
  libcups2-dev cups-daemon cups-client cups-filters
  clang libclang-rt-14-dev
  python3-xlrd python3-xlwt
  xvfb xauth xclip xdotool imagemagick x11-utils openbox
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
