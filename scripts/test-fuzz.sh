#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer (preset fuzz) and runs each briefly on its
# corpus: the version table reader, and the device's reply side. FUZZ_SECONDS sets the time of each.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${CHIPWRIGHT_JOBS:-$(nproc)}"
ctest --preset fuzz
