#!/usr/bin/env bash
# Sets up a fresh Debian 12 machine, then builds and runs every test suite of Chipwright.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)

scripts/setup.sh test

passed=0
failed=0
# Runs ctest in a build folder and adds its counts to the totals.
run_ctest() {
    local dir=$1
    shift
    local log
    log=$(mktemp)
    local rc=0
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee "$log" || rc=1
    local line
    line=$(grep -E '[0-9]+% tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
    rm -f "$log"
    if [ -z "$line" ]; then
        echo "no ctest summary from $dir" >&2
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

echo "== Linux build (g++)"
cmake -G Ninja -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCHIPWRIGHT_WERROR=ON >/dev/null
ninja -C build -j "$jobs"
run_ctest build

echo "== AddressSanitizer and UndefinedBehaviorSanitizer (clang)"
CC=clang CXX=clang++ cmake -G Ninja -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug \
    -DCHIPWRIGHT_WERROR=ON -DCHIPWRIGHT_BENCH=OFF -DCHIPWRIGHT_SANITIZE=address,undefined >/dev/null
ninja -C build-asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    run_ctest build-asan

echo "== ThreadSanitizer (clang): the event queue, chipwright-cli writing several ports at once"
CC=clang CXX=clang++ cmake -G Ninja -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug \
    -DCHIPWRIGHT_WERROR=ON -DCHIPWRIGHT_BENCH=OFF -DCHIPWRIGHT_SANITIZE=thread >/dev/null
ninja -C build-tsan -j "$jobs" device_event_threads_test cli_write_test
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -L tsan
TSAN_OPTIONS=halt_on_error=1 run_ctest build-tsan -R '^CliWriteTest\.PortsRunInParallel'

for extra in scripts/test-fuzz.sh scripts/test-windows.sh; do
    if [ -x "$extra" ]; then
        echo "== $extra"
        if "$root/$extra" "$root/build"; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
        fi
    fi
done

echo "suites: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
