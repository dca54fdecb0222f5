#!/usr/bin/env bash
# Builds the fuzz targets with clang and libFuzzer and runs each briefly on its corpus: the version
# table reader, and the device's reply side.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-20}
CC=clang CXX=clang++ cmake -G Ninja -S . -B build-fuzz -DCHIPWRIGHT_FUZZ=ON -DCHIPWRIGHT_BENCH=OFF >/dev/null
ninja -C build-fuzz conf_fuzz reply_fuzz
for target in conf_fuzz:corpus reply_fuzz:reply-corpus; do
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    echo "${target%%:*}:"
    build-fuzz/tests/fuzz/${target%%:*} -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        "$work" tests/fuzz/${target#*:} 2>&1 | tail -5
    rm -rf "$work"
done
