#!/usr/bin/env bash
# Installs the build tree into a fresh staging directory, as a packager does:
#   stage.sh <build-dir> <stage-dir> <prefix>
set -euo pipefail
build=$1 stage=$2 prefix=$3
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$build" --prefix "$prefix"
