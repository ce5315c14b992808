#!/usr/bin/env bash
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh
ctest --test-dir build --output-on-failure -j"${TOMLIVAR_JOBS:-$(nproc)}"
