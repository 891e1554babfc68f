#!/bin/sh
# Starts the windows under a virtual X display and saves a picture of each
# into screenshots/.
set -eu
build_dir=${1:-build}
out_dir=${2:-screenshots}
mkdir -p "$out_dir"
run() {
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run --auto-servernum --server-args="-screen 0 1280x900x24" "$@"
    fi
}
QTWEBENGINE_DISABLE_SANDBOX=1 run "$build_dir/tests/support/quill_screenshots" "$out_dir"
