#!/usr/bin/env bash
# Fresh machine: install what is missing, build, and run the main job on the
# shipped sample inputs in run/.
set -euo pipefail
cd "$(dirname "$0")/.."
pkgs="cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev"
missing=""
for p in $pkgs; do dpkg -s "$p" >/dev/null 2>&1 || missing="$missing $p"; done
if [ -n "$missing" ]; then
  sudo_cmd=""; [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update && $sudo_cmd apt-get install -y $missing
fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j "$(nproc)"
mkdir -p run
cd run
exec ../build/main_EUp
