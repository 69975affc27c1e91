#!/usr/bin/env bash
# The program in the build tree finds the DOSBox script of the build tree
# (build/share/lumarc/, a copy of examples/run-in-dosbox.sh), as its --help
# names it.
#   build_tree.sh <build-dir> <source-dir>
set -uo pipefail
build=$1 source=$2
here=$(dirname "$0")
. "$here/common.sh"

script=$build/share/lumarc/run-in-dosbox.sh
[ -x "$script" ] || fail "$script is not executable"
cmp -s "$source/examples/run-in-dosbox.sh" "$script" || fail "$script is not examples/run-in-dosbox.sh"
help=$("$build/lumarc" --help) || fail "lumarc --help failed"
named=$(grep -A1 'in DOSBox' <<<"$help" | tail -n 1 | sed 's/^ *//')
expect_eq "the DOSBox script lumarc finds" "$(cd "$build/share/lumarc" && pwd -P)/run-in-dosbox.sh" "$named"
finish
