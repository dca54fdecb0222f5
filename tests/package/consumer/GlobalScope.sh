#!/usr/bin/env bash
# What including device/DeviceLib.h puts at global scope, against the list of docs/device-library.md
# ("At global scope"): the macros (the preprocessor's -dM of a file that includes it, less those of
# an empty file) and the names of clang's AST dump at the top of the translation unit (types,
# functions, variables, namespaces with their members, and the enumerators of unscoped enums), less
# an empty file's. Fails on a name the list lacks and on a listed name that is no longer there.
# Usage: GlobalScope.sh CXX CLANGXX INCLUDE_DIR DOC
set -euo pipefail

cxx=$1 clangxx=$2 include=$3 doc=$4
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

printf '#include "device/DeviceLib.h"\n' >"$work/lib.cpp"
: >"$work/empty.cpp"

macros() { "$cxx" -std=c++17 -E -dM -I"$include" "$1" | awk '$1 == "#define" { sub(/\(.*/, "", $2); print $2 }' | sort -u; }

# Named declarations at the top of the AST's text dump; their children only for a namespace
# (qualified), an extern "C" block and an unscoped enum (its enumerators).
names() {
    "$clangxx" -std=c++17 -fsyntax-only -fno-color-diagnostics -Xclang -ast-dump -I"$include" "$1" |
        awk '
        function name_of(line,    rest, n, words) {
            rest = line
            sub(/^[^A-Za-z]*[A-Za-z]+ 0x[0-9a-f]+ /, "", rest) # tree marks, kind, address
            sub(/'\''.*/, "", rest)                            # the type and what follows it
            sub(/ definition$/, "", rest)
            n = split(rest, words, " ")
            if (n == 0 || words[n] ~ /(^(line|col):|>$|:[0-9]+$)/)
                return ""                                      # unnamed
            return words[n]
        }
        function kind_of(line,    k) {
            k = line
            sub(/^[^A-Za-z]*/, "", k)
            sub(/ .*/, "", k)
            return k
        }
        /^(\|-|`-)/ {
            parent = kind_of($0); prefix = ""; members = 0
            if ($0 ~ /<<invalid sloc>>/ || $0 ~ / implicit /)
                next
            if (parent ~ /^(CXXMethodDecl|CXXConstructorDecl|CXXDestructorDecl|CXXConversionDecl|StaticAssertDecl|EmptyDecl)$/)
                next
            if (parent == "UsingDirectiveDecl") {
                ns = $0; sub(/'\''$/, "", ns); sub(/^.*'\''/, "", ns)
                print "using namespace " ns
                next
            }
            n = name_of($0)
            if (parent == "NamespaceDecl") { prefix = (n == "" ? "(anonymous)" : n) "::"; members = 1 }
            if (parent == "LinkageSpecDecl") { prefix = ""; members = 1; next }
            if (parent == "EnumDecl" && $0 !~ / (class|struct) [A-Za-z_]/) { prefix = ""; members = 2 }
            if (n != "")
                print (parent == "NamespaceDecl" ? "namespace " n : n)
            next
        }
        /^(\| |  )(\|-|`-)/ {
            if (members == 0 || $0 ~ / implicit /)
                next
            k = kind_of($0)
            if (members == 2 && k != "EnumConstantDecl")
                next
            if (k ~ /^(CXXMethodDecl|CXXConstructorDecl|CXXDestructorDecl|StaticAssertDecl|EmptyDecl|FullComment)$/)
                next
            n = name_of($0)
            if (n != "")
                print prefix n
        }' | sort -u
}

got=$(comm -23 <(macros "$work/lib.cpp") <(macros "$work/empty.cpp") | sed 's/^/#define /'
      comm -23 <(names "$work/lib.cpp") <(names "$work/empty.cpp"))
got=$(sort -u <<<"$got")

# The list: the names in backquotes of the first column of the table under "## At global scope".
# shellcheck disable=SC2016 # the backquotes are the text searched for
listed=$(awk '/^## / { inside = ($0 == "## At global scope") ; next }
              inside && /^\| *`/ { split($0, cells, "|"); print cells[2] }' "$doc" |
         grep -o '`[^`]*`' | tr -d '`' | sort -u)
[ -n "$listed" ] || fail "$doc has no table of names under \"## At global scope\""

new=$(comm -23 <(echo "$got") <(echo "$listed"))
gone=$(comm -13 <(echo "$got") <(echo "$listed"))
[ -z "$new" ] || fail "device/DeviceLib.h puts at global scope what $doc does not list:
$new"
[ -z "$gone" ] || fail "$doc lists what device/DeviceLib.h no longer puts at global scope:
$gone"
echo "global scope: $(wc -l <<<"$got") names, as listed"
