#!/usr/bin/env bash
# Checks the installed tree: exactly the expected files, and every name that
# one file gives for another (Exec, TryExec, Icon, launchable, binary, the
# program's desktop file name) found where the desktop looks for it.
#   check_tree.sh <stage-dir> <prefix> <source-dir> <app-id> <version>
set -uo pipefail
stage=$1 prefix=$2 source=$3 app_id=$4 version=$5
here=$(dirname "$0")
. "$here/common.sh"

root=$stage$prefix
desktop=$root/share/applications/$app_id.desktop
metainfo=$root/share/metainfo/$app_id.metainfo.xml
man=$root/share/man/man1/lumarc.1

actual=$(cd "$root" && find . -type f -o -type l | sed 's|^\./||' | LC_ALL=C sort)
expect_eq "installed files" "$(expected_files "$app_id")" "$actual"
outside=$(find "$stage" \( -type f -o -type l \) ! -path "$root/*")
[ -z "$outside" ] || fail "files outside the prefix: $outside"

# The program.
[ -x "$root/bin/lumarc" ] || fail "bin/lumarc is not executable"
[ "$(head -c 4 "$root/bin/lumarc" 2>/dev/null | od -An -c | tr -d ' ')" = '177ELF' ] ||
  fail "bin/lumarc is not an ELF executable"
# The name the program gives itself for the desktop (QGuiApplication::
# setDesktopFileName, from the program's identity, kept as Latin-1 text) must
# be the desktop entry's.
LC_ALL=C grep -qaF "$app_id" "$root/bin/lumarc" ||
  fail "bin/lumarc does not set its desktop file name to $app_id"

# The DOSBox script, executable, the sources' own, and found by the program
# where it was installed (its --help names it).
script=$root/share/lumarc/run-in-dosbox.sh
[ -x "$script" ] || fail "share/lumarc/run-in-dosbox.sh is not executable"
cmp -s "$source/examples/run-in-dosbox.sh" "$script" || fail "share/lumarc/run-in-dosbox.sh is not examples/run-in-dosbox.sh"
help=$("$root/bin/lumarc" --help) || fail "bin/lumarc --help failed"
named=$(grep -A1 'in DOSBox' <<<"$help" | tail -n 1 | sed 's/^ *//')
expect_eq "the DOSBox script bin/lumarc finds" "$(cd "$root/share/lumarc" && pwd -P)/run-in-dosbox.sh" "$named"

# The demonstration folder, as in the sources; its stand-in executable.
for demo in KAVRO.CFG KAVRO.EXE kavro.asm README.md stand-in.sh "ROMS/Demo Cart.smc"; do
  cmp -s "$source/examples/kavro/$demo" "$root/share/doc/lumarc/examples/kavro/$demo" ||
    fail "share/doc/lumarc/examples/kavro/$demo is not the sources' one"
done
[ -x "$root/share/doc/lumarc/examples/kavro/stand-in.sh" ] || fail "the demonstration stand-in.sh is not executable"

# The desktop entry points at what was installed.
exec_word=$(desktop_key "$desktop" Exec | awk '{ print $1 }')
expect_eq "Exec" lumarc "$exec_word"
[ -x "$root/bin/$exec_word" ] || fail "Exec '$exec_word' is not in bin/"
tryexec=$(desktop_key "$desktop" TryExec)
[ -z "$tryexec" ] || [ -x "$root/bin/$tryexec" ] || fail "TryExec '$tryexec' is not in bin/"
icon=$(desktop_key "$desktop" Icon)
expect_eq "Icon" "$app_id" "$icon"
for size in 16 24 32 48 64 128 256; do
  [ -s "$root/share/icons/hicolor/${size}x${size}/apps/$icon.png" ] || fail "no ${size}x${size} icon '$icon'"
done
cmp -s "$source/resources/lumarc.svg" "$root/share/icons/hicolor/scalable/apps/$icon.svg" ||
  fail "the scalable icon is not resources/lumarc.svg"
categories=";$(desktop_key "$desktop" Categories)"
for category in Game Emulator; do
  case $categories in *";$category;"*) ;; *) fail "Categories lacks $category: $categories" ;; esac
done
# Only the ROM type: a drawing (.fig is also xfig's) must not open as a ROM.
expect_eq "MimeType" "application/vnd.nintendo.snes.rom;" "$(desktop_key "$desktop" MimeType)"
for key in Name GenericName Comment; do
  [ -n "$(desktop_key "$desktop" "$key")" ] || fail "the desktop entry has no $key"
done

# The metainfo names the same component, desktop entry and program.
xml_text() { sed -n "s|.*<$1[^>]*>\\(.*\\)</$1>.*|\\1|p" "$metainfo" | head -n 1; }
expect_eq "metainfo id" "$app_id" "$(xml_text id)"
launchable=$(xml_text launchable)
expect_eq "metainfo launchable" "$app_id.desktop" "$launchable"
[ -f "$root/share/applications/$launchable" ] || fail "launchable '$launchable' is not installed"
binary=$(xml_text binary)
[ -x "$root/bin/$binary" ] || fail "provided binary '$binary' is not in bin/"
grep -q '<content_rating type="oars-1\.[01]"' "$metainfo" || fail "the metainfo has no content rating"

# The manual page carries the version and no unfilled placeholder.
grep -q "Lumarc $version" "$man" || fail "lumarc.1 does not name version $version"
! grep -q '@[A-Z_]*@' "$man" || fail "lumarc.1 has an unfilled @placeholder@"

finish
