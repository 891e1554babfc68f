#!/bin/sh
# Starts the windows under a virtual X display and saves a picture of each
# into screenshots/, then the same at 200 % into screenshots/scale-2/, as on a
# high-DPI screen.
set -eu
build_dir=${1:-build}
out_dir=${2:-screenshots}
mkdir -p "$out_dir/scale-2"
run() {
    screen=$1
    shift
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        xvfb-run --auto-servernum --server-args="-screen 0 ${screen}x24 -noreset" "$@"
    fi
}
export QTWEBENGINE_DISABLE_SANDBOX=1
run 1280x900 "$build_dir/tests/support/quill_screenshots" "$out_dir"
QT_SCALE_FACTOR=2 run 2560x1800 "$build_dir/tests/support/quill_screenshots" "$out_dir/scale-2"
