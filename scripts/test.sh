#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, then builds and runs every test suite of Chipwright, each
# build and test run as CMakePresets.json defines it. CHIPWRIGHT_JOBS sets the jobs (nproc).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${CHIPWRIGHT_JOBS:-$(nproc)}
export CHIPWRIGHT_JOBS=$jobs

scripts/setup.sh test

passed=0
failed=0
# Runs ctest with a test preset and adds its counts to the totals.
run_ctest() {
    local log
    log=$(mktemp)
    local rc=0
    ctest --preset "$1" -j "$jobs" 2>&1 | tee "$log" || rc=1
    local line
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
    rm -f "$log"
    if [ -z "$line" ]; then
        echo "no ctest summary from preset $1" >&2
        failed=$((failed + 1))
        return 0
    fi
    local nfail ntotal
    nfail=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
    ntotal=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
    passed=$((passed + ntotal - nfail))
    failed=$((failed + nfail))
    [ $rc -eq 0 ] || [ "$nfail" -gt 0 ] || failed=$((failed + 1))
}
# Configures and builds a preset.
build() {
    cmake --preset "$1" >/dev/null
    cmake --build --preset "$1" -j "$jobs"
}

echo "== Linux build (g++)"
build ci
run_ctest ci

echo "== AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
build asan
run_ctest asan

echo "== ThreadSanitizer (clang): the event queue, chipwright-cli writing several ports at once"
build tsan
run_ctest tsan
run_ctest tsan-cli
run_ctest tsan-station

for extra in scripts/test-fuzz.sh scripts/test-windows.sh; do
    if [ -x "$extra" ]; then
        echo "== $extra"
        if "$root/$extra"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
        fi
    fi
done

echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
