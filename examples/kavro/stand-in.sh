#!/bin/sh
# Stand-in for the Kavro emulator started without a runner: prints the
# arguments it was started with, one per line, and appends them to
# LAUNCHES.LOG beside this script, so that what Lumarc passed can be checked
# after the fact. KAVRO.EXE beside it does the same inside DOSBox; to start
# this one directly instead, copy it over KAVRO.EXE (see README.md).
dir=$(dirname -- "$0")
log="$dir/LAUNCHES.LOG"
{
    printf '=== %s: %d argument(s)\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$#"
    for arg in "$@"; do
        printf '%s\n' "$arg"
    done
} >>"$log"
echo "KAVRO.EXE (stand-in) started with $# argument(s):"
for arg in "$@"; do
    printf '  [%s]\n' "$arg"
done
