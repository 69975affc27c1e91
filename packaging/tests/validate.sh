#!/usr/bin/env bash
# The installed desktop entry and AppStream metainfo pass their validators
# without a single remark (pedantic AppStream hints aside).
#   validate.sh <stage-dir> <prefix> <app-id>
set -uo pipefail
stage=$1 prefix=$2 app_id=$3
here=$(dirname "$0")
. "$here/common.sh"
root=$stage$prefix

if ! out=$(desktop-file-validate "$root/share/applications/$app_id.desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
if ! out=$(appstreamcli validate --no-net --strict --explain "$root/share/metainfo/$app_id.metainfo.xml" 2>&1); then
  fail "appstreamcli validate: $out"
fi
# The whole tree as a software centre reads it: metainfo, desktop entry and icons together.
if ! out=$(appstreamcli validate-tree --no-net --strict --explain "$root" 2>&1); then
  fail "appstreamcli validate-tree: $out"
fi
finish
