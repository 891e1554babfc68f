#!/bin/sh
# Starts the windows under a virtual X display with a window manager
# (openbox), so that they have frames and title bars as on a desktop, and
# saves a picture of each into screenshots/, then the same at 200 % into
# screenshots/scale-2/, as on a high-DPI screen.
set -eu
build_dir=${1:-build}
out_dir=${2:-screenshots}
scripts_dir=$(dirname "$0")
mkdir -p "$out_dir/scale-2"
run() {
    screen=$1
    shift
    if [ -n "${DISPLAY:-}" ]; then
        "$@"
    else
        QUILL_XVFB_SCREEN="${screen}x24" "$scripts_dir/with-xvfb.sh" --wm "$@"
    fi
}
export QTWEBENGINE_DISABLE_SANDBOX=1
run 1280x900 "$build_dir/tests/support/quill_screenshots" "$out_dir"
QT_SCALE_FACTOR=2 run 2560x1800 "$build_dir/tests/support/quill_screenshots" "$out_dir/scale-2"
