#!/usr/bin/env bash
# Every example of the manual pages, of the command line page's "Try it" and each "Example: `...`"
# line of the docs runs as written on a new account: each in a home of its own with no configuration, against the programs installed
# into a scratch prefix (which stands for /usr), the dialog offscreen. An example that talks to
# programmers without starting a simulator itself finds them as the operator would: simulators
# as COM3 and COM4 of the account's ports.conf (the automatic part off, so no port of the machine
# is looked at) and the installed sample data.txt in the home. A program that serves until it is
# stopped (the dialog, the simulator) counts as running when the time is up.
# Usage: ExamplesTest.sh SOURCE_DIR BUILD_DIR
set -euo pipefail

source=$1 build=$2
work=$(mktemp -d)
cleanup() {
    # Whatever an example left running in the background.
    pkill -KILL -f "$work/prefix/bin/" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
for component in dialog cli sim common; do
    cmake --install "$build" --prefix "$prefix" --component "$component" >/dev/null ||
        fail "install of $component failed"
done

# The example blocks of a manual page source: the .nf ... .fi blocks of its EXAMPLES section,
# groff's escapes undone, one block a file.
man_examples() {
    awk -v out="$2" '
        /^\.SH / { in_examples = ($2 == "EXAMPLES") }
        in_examples && /^\.nf/ { n++; block = 1; next }
        in_examples && /^\.fi/ { block = 0; next }
        block { line = $0; gsub(/\\-/, "-", line); gsub(/\\e/, "\\", line); print line > (out "." n) }
    ' "$1"
}
# The sh block under the "Try it" heading of a Markdown page.
markdown_try_it() {
    awk -v out="$2.1" '
        /^## Try it/ { in_section = 1; next }
        /^## / { in_section = 0 }
        in_section && /^```sh/ { block = 1; next }
        in_section && /^```/ { block = 0; next }
        block { print > out }
    ' "$1"
}

mkdir -p "$work/examples"
man_examples "$source/res/linux/chipwright.1.in" "$work/examples/chipwright.1"
man_examples "$source/sim/chipwright-sim.1.in" "$work/examples/chipwright-sim.1"
[ -f "$build/cli/chipwright-cli.1" ] &&
    man_examples "$build/cli/chipwright-cli.1" "$work/examples/chipwright-cli.1"
markdown_try_it "$source/docs/cli.md" "$work/examples/cli.md"
# An "Example: `command`" line of a page, one example each.
for page in "$source"/docs/*.md; do
    # shellcheck disable=SC2016 # the backquotes are Markdown's, not the shell's
    sed -n 's/^Example: `\(.*\)`$/\1/p' "$page" | while IFS= read -r line; do
        n=$(find "$work/examples" -name "${page##*/}.x*" | wc -l)
        printf '%s\n' "$line" >"$work/examples/${page##*/}.x$((n + 1))"
    done
done

count=0
for example in "$work"/examples/*; do
    name=${example##*/}
    home=$work/home-$name
    mkdir -p "$home"
    # The scratch prefix stands for /usr.
    sed -i "s|/usr/share/chipwright|$prefix/share/chipwright|g" "$example"
    if ! grep -q 'chipwright-sim' "$example" && grep -q 'chipwright-cli' "$example"; then
        mkdir -p "$home/.config/chipwright"
        echo 'auto = off' >"$home/.config/chipwright/ports.conf"
        cp "$prefix/share/chipwright/data.txt" "$home/"
        for com in 3 4; do
            HOME=$home "$prefix/bin/chipwright-sim" --ports-conf "$home/.config/chipwright/ports.conf" \
                --com "$com" --log "$work/sim-$name-$com.log" >/dev/null &
        done
        for _ in $(seq 100); do
            [ "$(grep -c '^COM' "$home/.config/chipwright/ports.conf")" -eq 2 ] && break
            sleep 0.05
        done
    fi
    rc=0
    # A session of its own, so that whatever the example leaves running (a simulator started by
    # its bare name) is found and ended after it.
    (cd "$home" && exec setsid env -i HOME="$home" PATH="$prefix/bin:/usr/bin:/bin" \
        LANG=C.UTF-8 QT_QPA_PLATFORM=offscreen timeout -k 2 8 bash -e "$example") \
        >"$example.log" 2>&1 &
    session=$!
    wait "$session" || rc=$?
    # What the example left running: simulators take their lines out of ports.conf again.
    pkill -TERM -s "$session" 2>/dev/null || true
    pkill -TERM -f "$prefix/bin/" 2>/dev/null || true
    for _ in $(seq 40); do
        pgrep -s "$session" >/dev/null || break
        sleep 0.05
    done
    pkill -KILL -s "$session" 2>/dev/null || true
    wait 2>/dev/null || true
    if [ "$rc" -ne 0 ] && [ "$rc" -ne 124 ]; then
        echo "--- $name:" >&2
        cat "$example" >&2
        echo "--- its output:" >&2
        cat "$example.log" >&2
        fail "example $name ends with status $rc"
    fi
    count=$((count + 1))
done
[ "$count" -ge 6 ] || fail "only $count examples found"
echo "$count examples run as written on a new account"
