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
# DOSBox runs its -c texts as lines of a batch file: a newline or CR starts
# another command, a "%" names a variable. So no folder's name goes into
# them: each drive is a link, in a temporary folder of the script's own with a
# name of plain letters, to the folder it stands for, and only the link's path
# is handed to DOSBox. The switches, which do go on the emulator's command
# line, may hold no control character and none of "|", "<" and ">"; a "%" in
# one reaches the emulator as it is.
#
# DOS file names have at most 8 characters, a dot and 3 more, and no blanks.
# A ROM whose name does not fit is reached through a link with a short name
# ("ROM.SMC") in a temporary folder, which is then drive D: instead. The
# ROM's own files beside it ("<name>.srm", its saves) are copied in under the
# short name ("ROM.SRM"); of two that differ only in case, the newer. When
# DOSBox has ended, every file the emulator created or changed there goes
# back beside the ROM: a file that was brought in under exactly the name it
# came with, so the next run plays on from it; a new "ROM.<ext>" as
# "<name>.<ext>", the extension in the case of the ROM's own ("<name>.srm"
# for "<name>.smc", "<name>.SRM" for "<name>.SMC"); any other new file under
# its own name, an older file of that name kept as "<file>~".
#
# Where a save cannot go back (a ROM folder the user may not write), it is
# kept in Lumarc's state folder ($XDG_STATE_HOME/Lumarc/dosbox-saves), and
# the script ends with status 1 and a last line on its error output that
# says where. A save is never removed before it is safe elsewhere.
#
# Environment:
#   DOSBOX       the DOSBox program (default: dosbox)
#   DOSBOX_CONF  a DOSBox configuration file to load as well (memory,
#                cycles, sound card, ...), after the user's own one
set -eu
unset CDPATH

if [ $# -lt 1 ]; then
    echo "usage: $0 /path/to/KAVRO.EXE [switch ...] [/path/to/ROM]" >&2
    exit 2
fi

# A name in a message, on one line: each control character shown as "?".
printable() { printf '%s' "$1" | tr '[:cntrl:]' '?'; }

fail() {
    echo "$0: $1" >&2
    exit 1
}

# The folder of a path, absolute and with links resolved, in $folder; also
# when its name ends in a newline (which a command's output would lose).
folder_of() {
    case $1 in
        */*) folder=${1%/*} ;;
        *) folder=. ;;
    esac
    folder=$(cd -- "${folder:-/}" && pwd -P && echo x) || return 1
    folder=${folder%?x}
}

# A path that DOSBox may be handed: letters, digits and "/._-" only.
is_plain_path() {
    case $1 in
        '' | *[!/._ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-]*) return 1 ;;
    esac
}

# The text with each "%" doubled, which DOSBox's batch reading turns back
# into one.
double_percent() {
    rest=$1
    doubled=
    while :; do
        case $rest in
            *%*)
                doubled=$doubled${rest%%\%*}%%
                rest=${rest#*\%}
                ;;
            *) break ;;
        esac
    done
    printf '%s' "$doubled$rest"
}

dosbox=${DOSBOX:-dosbox}
exe=$1
shift
folder_of "$exe" || fail "the emulator's folder cannot be entered"
emu_dir=$folder
program=${exe##*/}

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
        case $arg in
            *[[:cntrl:]\|\<\>]*)
                fail "the switch \"$(printable "$arg")\" holds a control character, \"|\", \"<\" or \">\", which DOSBox would take as a command of its own"
                ;;
        esac
        switches="$switches $(double_percent "$arg")"
    fi
done

# The part of a name before its last dot, and the part after it; a name
# whose last part holds anything but letters, digits, "_" and "-" (a blank,
# a newline) has no extension.
dos_chars=ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789_-
has_ext() {
    case $1 in
        *.*) case ${1##*.} in '' | *[!$dos_chars]*) return 1 ;; esac ;;
        *) return 1 ;;
    esac
}
base_of() { if has_ext "$1"; then printf '%s' "${1%.*}"; else printf '%s' "$1"; fi; }
ext_of() { if has_ext "$1"; then printf '%s' "${1##*.}"; fi; }
upper() { printf '%s' "$1" | tr '[:lower:]' '[:upper:]'; }
# shellcheck disable=SC2317 # used by save_back, which the trap runs
lower() { printf '%s' "$1" | tr '[:upper:]' '[:lower:]'; }
# Whether a whole name (not only a line of it) is a DOS name.
is_dos_name() {
    case $1 in
        '' | .* | *.*.* | *[!.$dos_chars]*) return 1 ;;
    esac
    dos_base=${1%.*}
    case $1 in *.*) dos_ext=${1##*.} ;; *) dos_ext=x ;; esac
    [ "${#dos_base}" -ge 1 ] && [ "${#dos_base}" -le 8 ] && [ "${#dos_ext}" -ge 1 ] && [ "${#dos_ext}" -le 3 ]
}

# Lumarc's state folder, where a save that cannot go back is kept.
state_home=${XDG_STATE_HOME:-}
case $state_home in /*) ;; *) state_home=${HOME:-/nonexistent}/.local/state ;; esac
kept_dir=$state_home/Lumarc/dosbox-saves

tmp=
failed=0
failure_line=
kept=
rom_dir=
rom_name=
rom_ext=
home_dir=
home_base=
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    status=$?
    if [ -n "$tmp" ]; then
        if [ -n "$home_dir" ]; then
            save_back || failed=1 # also when DOSBox was interrupted
        fi
        if [ "$failed" -eq 0 ]; then
            rm -rf -- "$tmp"
        else
            # Whatever could be kept nowhere else is still here.
            leftover=$(find "$tmp/drive" -type f -print -quit 2>/dev/null) || leftover=
            if [ -z "$leftover" ]; then
                rm -rf -- "$tmp"
            fi
        fi
        if [ "$failed" -ne 0 ]; then
            [ "$status" -ne 0 ] || status=1
            echo "$0: $failure_line" >&2
        fi
    fi
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

is_dos_name "$program" || fail "the emulator's file name \"$(printable "$program")\" is no DOS name"

# The script's own folder, named plainly: in $TMPDIR, or else in /tmp.
for base in "${TMPDIR:-/tmp}" /tmp; do
    case $base in /*) ;; *) continue ;; esac
    made=$(TMPDIR=$base mktemp -d 2>/dev/null) || continue
    if is_plain_path "$made"; then
        tmp=$made
        break
    fi
    rmdir -- "$made" 2>/dev/null || true
done
[ -n "$tmp" ] || fail "no temporary folder with a plain name can be made (in \$TMPDIR or /tmp)"
# Drive C: is a link to the emulator's folder, drive D: one to the ROM's
# folder, or the folder of the ROM's short name.
ln -s -- "$emu_dir" "$tmp/c"
drive_d=$tmp/d

if [ -n "$rom" ]; then
    folder_of "$rom" || fail "the ROM's folder cannot be entered"
    rom_dir=$folder
    rom_name=${rom##*/}
    if is_dos_name "$rom_name"; then
        ln -s -- "$rom_dir" "$tmp/d"
    else
        home_dir=$rom_dir
        # (The x keeps a newline at the end of the name.)
        home_base=$(base_of "$rom_name" && echo x)
        home_base=${home_base%x}
        rom_ext=$(ext_of "$rom_name")
        ext=$(printf '%s' "$rom_ext" | cut -c1-3)
        mkdir "$tmp/drive" "$tmp/before" "$tmp/came"
        drive_d=$tmp/drive
        # What a run cut short left while it put a save back.
        rm -f -- "$home_dir"/.kavro-save.?????? 2>/dev/null || true
        ln -s -- "$rom_dir/$rom_name" "$tmp/drive/ROM${ext:+.$(upper "$ext")}"
        # The ROM's own files (its saves) under the short name, a copy to
        # tell later whether the emulator changed them, and the name each
        # came with. Of names that differ only in case, the newest.
        for file in "$rom_dir/$home_base".*; do
            if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
            name=${file##*/}
            [ "$name" != "$rom_name" ] || continue
            file_ext=$(ext_of "$name")
            short=ROM.$(upper "$file_ext")
            # Only "<name>.<ext>" with a DOS extension, never over the link
            # to the ROM, and over a file brought in only when newer.
            if [ -z "$file_ext" ] || [ "$name" != "$home_base.$file_ext" ] || ! is_dos_name "$short"; then continue; fi
            if [ -L "$tmp/drive/$short" ]; then continue; fi
            if [ -e "$tmp/drive/$short" ] && [ -z "$(find "$file" -prune -newer "$tmp/drive/$short")" ]; then
                continue
            fi
            cp -p -- "$file" "$tmp/drive/$short"
            cp -p -- "$file" "$tmp/before/$short"
            printf '%s' "$name" > "$tmp/came/$short"
        done
        rom_name=ROM${ext:+.$ext}
    fi
    rom_name=$(upper "$rom_name")
fi

# shellcheck disable=SC2317 # used by save_back
# Puts a file beside the ROM under a name, whole: a copy in the ROM's folder
# first, renamed over the name. Fails, leaving the file, where the folder
# cannot be written.
put_back() {
    new=$(mktemp -- "$home_dir/.kavro-save.XXXXXX" 2>/dev/null) || return 1
    if cp -p -- "$1" "$new" && mv -f -- "$new" "$2"; then
        rm -f -- "$1"
        return 0
    fi
    rm -f -- "$new"
    return 1
}

# shellcheck disable=SC2317 # used by save_back
# Keeps a save that cannot go back in the state folder, under the name it
# would have had; says where in failure_line.
keep() {
    if [ -z "${kept:-}" ]; then
        mkdir -p -- "$kept_dir" 2>/dev/null && kept=$(mktemp -d -- "$kept_dir/$(date +%Y%m%d-%H%M%S).XXXXXX" 2>/dev/null) || kept=
    fi
    if [ -n "$kept" ] && cp -p -- "$1" "$kept/$2" 2>/dev/null; then
        rm -f -- "$1"
        failure_line="the ROM's folder $(printable "$home_dir") cannot be written; the game's save is kept in $(printable "$kept")"
    else
        failure_line="the ROM's folder $(printable "$home_dir") cannot be written; the game's save is kept in $(printable "${1%/*}")"
    fi
}

# shellcheck disable=SC2317 # run by the trap
# Moves what the emulator left on the temporary drive back beside the ROM.
save_back() {
    for file in "$tmp/drive"/* "$tmp/drive"/.[!.]*; do
        if [ ! -f "$file" ] || [ -L "$file" ]; then continue; fi
        name=${file##*/}
        if [ -f "$tmp/before/$name" ] && cmp -s -- "$file" "$tmp/before/$name"; then
            rm -f -- "$file"
            continue # brought in and left unchanged
        fi
        if [ -f "$tmp/came/$name" ]; then
            target_name=$(cat -- "$tmp/came/$name"; echo x)
            target_name=${target_name%x}
        else
            case $(upper "$name") in
                ROM.*)
                    save_ext=$(ext_of "$name")
                    case $rom_ext in
                        *[ABCDEFGHIJKLMNOPQRSTUVWXYZ]*) save_ext=$(upper "$save_ext") ;;
                        ?*) save_ext=$(lower "$save_ext") ;;
                    esac
                    target_name=$home_base.$save_ext
                    ;;
                *) target_name=$name ;;
            esac
            target="$home_dir/$target_name"
            if [ -e "$target" ] || [ -L "$target" ]; then
                mv -f -- "$target" "$target~" 2>/dev/null || true
            fi
        fi
        if ! put_back "$file" "$home_dir/$target_name"; then
            failed=1
            keep "$file" "$target_name"
        fi
    done
    [ "$failed" -eq 0 ]
}

set -- -c "mount c \"$tmp/c\""
if [ -n "$rom" ]; then
    set -- "$@" -c "mount d \"$drive_d\""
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
