#!/bin/sh
# Runs atspi_editor.py on a D-Bus session bus of its own, where the
# accessibility bus and its registry start on demand; the X server comes from
# the caller (scripts/with-xvfb.sh).
set -eu
unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS
# Debian's python, which has python3-pyatspi; another python3 earlier on the
# search path may not.
exec dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/atspi_editor.py" "$@"
