#!/usr/bin/env bash
# Builds the Debian package from the build tree with cpack and checks its
# control data (dependencies computed from the linked libraries, maintainer,
# description) and that it ships exactly what an installation installs.
#   deb.sh <build-dir> <work-dir> <stage-dir> <prefix> <app-id> <version>
set -uo pipefail
build=$1 work=$2 stage=$3 prefix=$4 app_id=$5 version=$6
here=$(dirname "$0")
. "$here/common.sh"

rm -rf "$work"
mkdir -p "$work"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work" >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log" >&2
  fail "cpack failed"
  finish
fi
arch=$(dpkg --print-architecture)
deb=$work/lumarc_${version}_$arch.deb
[ -f "$deb" ] || { fail "no $deb: $(ls "$work")"; finish; }

field() { dpkg-deb -f "$deb" "$1"; }
expect_eq Package lumarc "$(field Package)"
expect_eq Version "$version" "$(field Version)"
expect_eq Architecture "$arch" "$(field Architecture)"
expect_eq Section games "$(field Section)"
[[ $(field Maintainer) =~ ^[^\<]+\ \<[^\>@]+@[^\>]+\>$ ]] || fail "Maintainer is not 'Name <address>': $(field Maintainer)"
description=$(field Description)
summary=$(head -n 1 <<<"$description")
[ -n "$summary" ] || fail "the Description has no summary line"
[ "$(wc -l <<<"$description")" -ge 3 ] || fail "the Description has no long description: $description"

# Depends: from dpkg-shlibdeps, so every library the program links is there,
# each with a lower version bound.
depends=$(field Depends)
declare -A dep=()
while IFS= read -r item; do
  [ -n "$item" ] && dep[${item%% *}]=$item
done < <(sed 's/, */\n/g' <<<"$depends")
for package in libqt6core6 libqt6gui6 libqt6widgets6 libqt6svg6 libc6 libstdc++6; do
  if [ -z "${dep[$package]:-}" ]; then
    fail "Depends lacks $package: $depends"
  elif [[ ${dep[$package]} != *"(>= "* ]]; then
    fail "Depends has $package without a version bound: ${dep[$package]}"
  fi
done
# The program's font, which the windows are laid out for.
[ -n "${dep[fonts-liberation2]:-}" ] || fail "Depends lacks fonts-liberation2: $depends"
# SDL 2, which the program loads when it first reads a game pad.
[[ ", $(field Recommends)," == *", libsdl2-2.0-0,"* ]] || fail "Recommends lacks libsdl2-2.0-0: $(field Recommends)"

# The files: those of an installation, under /usr, owned by root, the program
# and the directories world-readable.
listing=$(dpkg-deb -c "$deb") || fail "dpkg-deb -c failed"
# (The name is all after the fifth field: it may hold blanks.)
files=$(grep -v '^d' <<<"$listing" | sed -E 's/^([^ ]+ +){5}//' | sed "s|^\./${prefix#/}/||" | LC_ALL=C sort)
expect_eq "packaged files" "$(expected_files "$app_id")" "$files"
owners=$(awk '{ print $2 }' <<<"$listing" | sort -u)
expect_eq "owners" "root/root" "$owners"
bad_dirs=$(awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print $1, $6 }' <<<"$listing")
[ -z "$bad_dirs" ] || fail "directories not rwxr-xr-x: $bad_dirs"
expect_eq "mode of the program" "-rwxr-xr-x" "$(awk '$6 == "./usr/bin/lumarc" { print $1 }' <<<"$listing")"
expect_eq "mode of the DOSBox script" "-rwxr-xr-x" \
  "$(awk '$6 == "./usr/share/lumarc/run-in-dosbox.sh" { print $1 }' <<<"$listing")"
# The packaged files are those of the installation (the program stripped).
unpacked=$work/unpacked
dpkg-deb -x "$deb" "$unpacked"
while IFS= read -r file; do
  [ "$file" = bin/lumarc ] && continue
  cmp -s "$stage$prefix/$file" "$unpacked$prefix/$file" || fail "packaged $file differs from the installed one"
done < <(expected_files "$app_id")
finish
