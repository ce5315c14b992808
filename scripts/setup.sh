#!/usr/bin/env bash
# Installs the Debian packages that are missing and builds the project into build/.
# Sourced by run.sh and test.sh so that both share one package list and one build.
set -euo pipefail
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$top"
source scripts/packages.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
