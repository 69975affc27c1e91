#!/bin/sh
# Starts the Kavro emulator in DOSBox. In Lumarc, choose File > Run With...
# and enter the full path of this script.
#
# Lumarc starts it with the full path of KAVRO.EXE, then the switches of the
# emulator's command line, then the chosen ROM as the last argument (when a
# ROM is chosen). Inside DOSBox the emulator's folder becomes drive C: and
# the ROM's folder drive D:; the emulator is started on C: with the switches
# and the ROM's DOS path, and DOSBox closes when the emulator ends.
#
# DOS file names have at most 8 characters, a dot and 3 more, and no blanks.
# A ROM whose name does not fit is reached through a link with a short name
# ("ROM.SMC") in a temporary folder, which is then drive D: instead.
#
# Environment:
#   DOSBOX       the DOSBox program (default: dosbox)
#   DOSBOX_CONF  a DOSBox configuration file to load as well (memory,
#                cycles, sound card, ...)
set -eu

if [ $# -lt 1 ]; then
    echo "usage: $0 /path/to/KAVRO.EXE [switch ...] [ROM]" >&2
    exit 2
fi

exe=$1
shift
emu_dir=$(cd -- "$(dirname -- "$exe")" && pwd)
program=$(basename -- "$exe")

# The switches, and the ROM: the last argument when it names a file.
switches=
rom=
i=0
for arg in "$@"; do
    i=$((i + 1))
    if [ "$i" -eq $# ] && [ -f "$arg" ]; then
        rom=$arg
    else
        switches="$switches $arg"
    fi
done

tmp=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    if [ -n "$tmp" ]; then rm -rf -- "$tmp"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

rom_dir=
rom_name=
if [ -n "$rom" ]; then
    rom_dir=$(cd -- "$(dirname -- "$rom")" && pwd)
    rom_name=$(basename -- "$rom")
    if ! printf '%s\n' "$rom_name" | grep -Eq '^[A-Za-z0-9_-]{1,8}(\.[A-Za-z0-9_-]{1,3})?$'; then
        ext=
        case $rom_name in
            *.*) ext=$(printf '%s' "${rom_name##*.}" | tr -cd 'A-Za-z0-9_-' | tr '[:lower:]' '[:upper:]' | cut -c1-3) ;;
        esac
        tmp=$(mktemp -d)
        rom_name=ROM${ext:+.$ext}
        ln -s -- "$rom_dir/$(basename -- "$rom")" "$tmp/$rom_name"
        rom_dir=$tmp
    fi
    rom_name=$(printf '%s' "$rom_name" | tr '[:lower:]' '[:upper:]')
fi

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
    set -- -conf "$DOSBOX_CONF" "$@"
fi

status=0
"${DOSBOX:-dosbox}" "$@" || status=$?
exit "$status"
