#!/usr/bin/env bash
# The manual page formats without a warning and documents the -u switch and
# every file Lumarc reads or writes.
#   manpage.sh <lumarc.1>
set -uo pipefail
page=$1
here=$(dirname "$0")
. "$here/common.sh"
export LC_ALL=C.UTF-8

if ! out=$(groff -man -Tutf8 -ww -b -z "$page" 2>&1) || [ -n "$out" ]; then
  fail "groff warnings: $out"
fi
# Plain text, unhyphenated and on long lines, so that every name is whole.
text=$(groff -man -Tascii -rHY=0 -rLL=200n -P-cbou "$page" 2>/dev/null)
section() { printf '%s\n' "$text" | awk -v head="$1" '/^[A-Z]/ { on = ($0 == head); next } on'; }
grep -q -- 'lumarc \[-u\]' <<<"$(section SYNOPSIS)" || fail "SYNOPSIS does not show 'lumarc [-u]'"
grep -q -- '^ *-u ' <<<"$(section OPTIONS)" || fail "OPTIONS does not describe -u"
for head in 'RUN WITH' EXAMPLES 'SEE ALSO'; do
  [ -n "$(section "$head")" ] || fail "no $head section"
done
grep -q 'DOSBox' <<<"$(section 'RUN WITH')" || fail "RUN WITH does not tell of DOSBox"
grep -q 'Wine' <<<"$(section 'RUN WITH')" || fail "RUN WITH does not tell of Wine"
grep -q -- '--help' <<<"$(section OPTIONS)" || fail "OPTIONS does not describe --help"
files=$(section FILES)
grep -qF '/usr/share/lumarc/run-in-dosbox.sh' <<<"$(section 'RUN WITH')" || fail "RUN WITH does not name the installed DOSBox script"
for file in '$XDG_CONFIG_HOME/Lumarc/registry.reg' '~/.config/Lumarc/registry.reg' KAVRO.CFG KAVRO.EXE \
  '$XDG_STATE_HOME/Lumarc/runs.log' /usr/share/lumarc/run-in-dosbox.sh; do
  grep -qF -- "$file" <<<"$files" || fail "FILES does not name $file"
done
finish
