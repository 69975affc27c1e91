# Helpers shared by the packaging checks; sourced, not run.

failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# expect_eq <what> <expected> <actual>
expect_eq() {
  if [ "$2" != "$3" ]; then
    fail "$1: expected '$2', got '$3'"
  fi
}

finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}

# The files that an installation under <prefix> holds, relative to it, sorted.
expected_files() {
  local app_id=$1 size
  {
    echo "bin/lumarc"
    echo "share/applications/$app_id.desktop"
    echo "share/metainfo/$app_id.metainfo.xml"
    echo "share/man/man1/lumarc.1"
    echo "share/lumarc/run-in-dosbox.sh"
    for demo in KAVRO.CFG KAVRO.EXE kavro.asm README.md stand-in.sh "ROMS/Demo Cart.smc"; do
      echo "share/doc/lumarc/examples/kavro/$demo"
    done
    echo "share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 24 32 48 64 128 256; do
      echo "share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
  } | LC_ALL=C sort
}

# desktop_key <file> <key>: the value of <key> in the [Desktop Entry] group.
desktop_key() {
  awk -v key="$2" '
    /^\[/ { group = $0; next }
    group == "[Desktop Entry]" && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }
  ' "$1"
}
