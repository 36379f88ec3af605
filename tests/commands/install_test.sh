#!/bin/sh
# Installs the build into a fresh prefix, as a user would, and checks that the
# installed modbake converts the example and that its man page renders
# without a warning.
set -eu
build=${1:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
source=${2:?usage: install_test.sh BUILD_DIR SOURCE_DIR}
prefix=$(mktemp -d)
work=$(mktemp -d)
trap 'rm -rf "$prefix" "$work"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null
test -x "$prefix/bin/modbake"
test -f "$prefix/share/man/man1/modbake.1"
test -x "$prefix/bin/modbake-report"

for page in modbake modbake-report; do
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
    if [ -n "$warnings" ]; then
        echo "$page man page warnings:"; echo "$warnings"; exit 1
    fi
    for section in NAME SYNOPSIS DESCRIPTION DIAGNOSTICS "EXIT STATUS" EXAMPLES; do
        MANWIDTH=80 man -l "$prefix/share/man/man1/$page.1" 2>/dev/null | grep -qx "$section" ||
            { echo "$page man page lacks $section"; exit 1; }
    done
done

cp "$source/examples/example.xm" "$work/"
(cd "$work" && "$prefix/bin/modbake" example.xm) > "$work/out.txt"
test ! -s "$work/out.txt" || { cat "$work/out.txt"; exit 1; }
head -1 "$work/example.asm" | grep -qx module
"$prefix/bin/modbake-report" "$work/example.xm" | grep -q "^  The player plays this song"
echo "installed modbake converts the example, and modbake-report gives its verdict on it"
