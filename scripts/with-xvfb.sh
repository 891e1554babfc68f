#!/bin/sh
# Runs a command on an X server of its own, so that tests which need the
# keyboard focus never meet another test's windows, and no test ever touches
# the desktop of whoever runs the suite.
#   with-xvfb.sh [--wm] command [args...]
# --wm also starts a window manager (openbox) on that server and waits until
# it manages windows, so that windows get frames as on a desktop.
# QUILL_XVFB_SCREEN sets the screen (default 1600x1200x24).
set -eu
wm=""
if [ "${1:-}" = "--wm" ]; then
    wm=openbox
    shift
fi
tmp=$(mktemp -d)
xvfb=""
wm_pid=""
cleanup() {
    if [ -n "$wm_pid" ]; then
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
    fi
    if [ -n "$xvfb" ]; then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd picks a free display and writes its number once the server
# accepts connections, so parallel runs cannot race for a display. -noreset:
# when its last client leaves, the server would otherwise reset and refuse
# whoever connects in that moment (a helper such as the accessibility bus
# launcher comes and goes before the program under test connects).
Xvfb -displayfd 3 -screen 0 "${QUILL_XVFB_SCREEN:-1600x1200x24}" -nolisten tcp -noreset 3>"$tmp/display" 2>"$tmp/log" &
xvfb=$!
while [ ! -s "$tmp/display" ]; do
    if ! kill -0 "$xvfb" 2>/dev/null; then
        cat "$tmp/log" >&2
        exit 1
    fi
    sleep 0.05
done
DISPLAY=":$(cat "$tmp/display")"
export DISPLAY
unset WAYLAND_DISPLAY
QT_QPA_PLATFORM=xcb
export QT_QPA_PLATFORM
if [ -n "$wm" ]; then
    # The startup command runs once openbox has taken the screen.
    openbox --sm-disable --startup "touch $tmp/wm-ready" >"$tmp/wm-log" 2>&1 &
    wm_pid=$!
    while [ ! -e "$tmp/wm-ready" ]; do
        if ! kill -0 "$wm_pid" 2>/dev/null; then
            cat "$tmp/wm-log" >&2
            exit 1
        fi
        sleep 0.05
    done
fi
"$@"
