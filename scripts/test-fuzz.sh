#!/usr/bin/env bash
# Builds the version-table fuzz target with clang and libFuzzer and runs it briefly on its corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -G Ninja -S . -B build-fuzz -DCHIPWRIGHT_FUZZ=ON -DCHIPWRIGHT_BENCH=OFF >/dev/null
ninja -C build-fuzz conf_fuzz
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
build-fuzz/tests/fuzz/conf_fuzz -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    "$work" tests/fuzz/corpus 2>&1 | tail -5
