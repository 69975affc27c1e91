#!/bin/sh
# Starts the Kavro emulator in DOSBox. In Lumarc, choose File > Run With...
# and enter the full path of this script.
#
# Lumarc starts it with the full path of KAVRO.EXE, then the switches of the
# emulator's command line, then the chosen ROM as the last argument (when a
# ROM is chosen). The last argument is taken for the ROM only when it is the
# absolute path of an existing file; otherwise it is a switch like the others.
# Inside DOSBox the emulator's folder becomes drive C: and the ROM's folder
# drive D:; the emulator is started on C: with the switches and the ROM's DOS
# path, and DOSBox closes when the emulator ends.
#
# DOS file names have at most 8 characters, a dot and 3 more, and no blanks.
# A ROM whose name does not fit is reached through a link with a short name
# ("ROM.SMC") in a temporary folder, which is then drive D: instead. The
# files beside the ROM that share its base name ("<name>.srm") are copied in
# under the short one ("ROM.SRM"), and when DOSBox has ended every file that
# the emulator created or changed there is moved back beside the ROM under
# the ROM's base name: D:\ROM.SRM becomes "<name>.srm". A file of that name
# already there is kept as "<name>.srm~".
#
# Environment:
#   DOSBOX       the DOSBox program (default: dosbox)
#   DOSBOX_CONF  a DOSBox configuration file to load as well (memory,
#                cycles, sound card, ...), after the user's own one
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 /path/to/KAVRO.EXE [switch ...] [/path/to/ROM]" >&2
    exit 2
fi

dosbox=${DOSBOX:-dosbox}
exe=$1
shift
emu_dir=$(cd -- "$(dirname -- "$exe")" && pwd)
program=$(basename -- "$exe")

# The switches, and the ROM: the last argument when it is the absolute path
# of a file.
switches=
rom=
i=0
for arg in "$@"; do
    i=$((i + 1))
    if [ "$i" -eq $# ] && [ "${arg#/}" != "$arg" ] && [ -f "$arg" ]; then
        rom=$arg
    else
        switches="$switches $arg"
    fi
done

# The part of a name before its last dot, and the part after it.
base_of() { case $1 in *.*) printf '%s' "${1%.*}" ;; *) printf '%s' "$1" ;; esac; }
ext_of() { case $1 in *.*) printf '%s' "${1##*.}" ;; esac; }
upper() { printf '%s' "$1" | tr '[:lower:]' '[:upper:]'; }
# shellcheck disable=SC2317 # used by save_back, which the trap runs
lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }
is_dos_name() { printf '%s\n' "$1" | grep -Eq '^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$'; }

tmp=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    if [ -n "$tmp" ]; then
        save_back || true # also when DOSBox was interrupted
        rm -rf -- "$tmp"
    fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rom_dir=
rom_name=
home_dir=
home_base=
if [ -n "$rom" ]; then
    rom_dir=$(cd -- "$(dirname -- "$rom")" && pwd)
    rom_name=$(basename -- "$rom")
    if ! is_dos_name "$rom_name"; then
        home_dir=$rom_dir
        home_base=$(base_of "$rom_name")
        ext=$(ext_of "$rom_name" | tr -cd 'A-Za-z0-9_-' | cut -c1-3)
        tmp=$(mktemp -d)
        mkdir "$tmp/drive" "$tmp/before"
        ln -s -- "$rom_dir/$rom_name" "$tmp/drive/ROM${ext:+.$(upper "$ext")}"
        # The ROM's own files (its saves) under the short name, and a copy
        # to tell later whether the emulator changed them.
        for file in "$rom_dir/$home_base".*; do
            if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
            name=$(basename -- "$file")
            [ "$name" != "$rom_name" ] || continue
            file_ext=$(ext_of "$name")
            short=ROM.$(upper "$file_ext")
            # Only "<name>.<ext>" with a DOS extension, and never over the
            # link to the ROM (nor a file brought in already).
            if [ "$name" != "$home_base.$file_ext" ] || ! is_dos_name "$short"; then continue; fi
            if [ -e "$tmp/drive/$short" ] || [ -L "$tmp/drive/$short" ]; then continue; fi
            cp -p -- "$file" "$tmp/drive/$short"
            cp -p -- "$file" "$tmp/before/$short"
        done
        rom_name=ROM${ext:+.$ext}
        rom_dir=$tmp/drive
    fi
    rom_name=$(upper "$rom_name")
fi

# shellcheck disable=SC2317 # run by the trap
# Moves what the emulator left on the temporary drive back beside the ROM:
# "ROM.<ext>" becomes "<ROM's base name>.<ext>", other files keep their names;
# a file there already is kept with "~" appended.
save_back() {
    for file in "$tmp/drive"/* "$tmp/drive"/.[!.]*; do
        if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
        name=$(basename -- "$file")
        if [ -f "$tmp/before/$name" ] && cmp -s -- "$file" "$tmp/before/$name"; then
            continue # brought in and left unchanged
        fi
        case $(upper "$name") in
            ROM.*) target="$home_dir/$home_base.$(lower "$(ext_of "$name")")" ;;
            *) target="$home_dir/$name" ;;
        esac
        if [ -e "$target" ] || [ -L "$target" ]; then
            mv -f -- "$target" "$target~"
        fi
        mv -- "$file" "$target"
    done
}

# DOSBox's mount takes the folder in double quotes, so a folder whose name
# holds one cannot be mounted.
case "$emu_dir$rom_dir" in
    *\"*)
        echo "$0: cannot mount a folder whose name holds a double quote" >&2
        exit 1
        ;;
esac

set -- -c "mount c \"$emu_dir\""
if [ -n "$rom" ]; then
    set -- "$@" -c "mount d \"$rom_dir\""
fi
set -- "$@" -c "c:" -c "$program$switches${rom:+ D:\\$rom_name}" -c "exit"
if [ -n "${DOSBOX_CONF:-}" ]; then
    # With -conf DOSBox reads only the files named, so the user's own
    # configuration (the one it reads by default) is named first.
    user_conf=$("$dosbox" -printconf 2>/dev/null | tail -n 1) || user_conf=
    if [ -n "$user_conf" ] && [ -f "$user_conf" ]; then
        set -- -conf "$user_conf" -conf "$DOSBOX_CONF" "$@"
    else
        set -- -conf "$DOSBOX_CONF" "$@"
    fi
fi

status=0
"$dosbox" "$@" || status=$?
exit "$status"
