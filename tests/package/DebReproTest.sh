#!/usr/bin/env bash
# scripts/package-deb.sh twice, in two build folders: the two pairs of packages are the same bytes,
# and every program of them has Debian's hardening (stack protector, FORTIFY, relro, bind-now).
# Usage: DebReproTest.sh SOURCE_DIR
set -euo pipefail

source=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
jobs=$(($(nproc) < 6 ? $(nproc) : 6))
command -v readelf >/dev/null || fail "readelf is missing: install binutils"

for dist in a b; do
    "$source/scripts/package-deb.sh" -j "$jobs" "$work/$dist" >"$work/$dist.log" 2>&1 ||
        { cat "$work/$dist.log"; fail "package-deb.sh into $dist failed"; }
done
debs=$(cd "$work/a" && ls ./*.deb)
[ "$(wc -l <<<"$debs")" -eq 2 ] || fail "package-deb.sh made $debs, not two packages"
for deb in $debs; do
    if ! cmp -s "$work/a/$deb" "$work/b/$deb"; then
        mkdir -p "$work/xa" "$work/xb"
        dpkg-deb -R "$work/a/$deb" "$work/xa/$deb"
        dpkg-deb -R "$work/b/$deb" "$work/xb/$deb"
        diff -r "$work/xa/$deb" "$work/xb/$deb" >&2 || true
        fail "$deb differs between two builds of the same tree"
    fi
done

dpkg-deb -x "$work/a/$(grep -v dev <<<"$debs")" "$work/root"
for program in "$work"/root/usr/bin/*; do
    name=${program##*/}
    readelf -d "$program" | grep -q 'BIND_NOW' || fail "$name: not linked with -z now"
    readelf -lW "$program" | grep -q 'GNU_RELRO' || fail "$name: no relro segment"
    symbols=$(readelf --dyn-syms -W "$program")
    grep -q '__stack_chk_fail' <<<"$symbols" || fail "$name: no stack protector"
    grep -qE '__[a-z]+_chk\b' <<<"$symbols" || fail "$name: no FORTIFY_SOURCE function"
done
echo "package-deb.sh: the same bytes twice; every program hardened"
