#!/bin/sh
# Installs the Debian packages the build, the programs and the tests need,
# or the packages named as arguments.
# Quiet and quick when everything is already there.
set -eu

packages="
cmake
g++
make
pkg-config
qt6-base-dev
qt6-base-dev-tools
qt6-qpa-plugins
qt6-svg-dev
qt6-webengine-dev
qt6-webengine-dev-tools
libgl-dev
libxcb1-dev
libxcb-xtest0-dev
libxcb-damage0-dev
xvfb
xauth
fonts-dejavu-core
desktop-file-utils
appstream
dbus
at-spi2-core
python3-pyatspi
openbox
libtidy-dev
libenchant-2-dev
hunspell-en-us
"
# Other packages may be named instead (see install-bench-peers.sh).
if [ "$#" -gt 0 ]; then
    packages="$*"
fi

missing=""
for p in $packages; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q '^install ok installed$'; then
        missing="$missing $p"
    fi
done

[ -z "$missing" ] && exit 0

echo "Installing:$missing"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
# shellcheck disable=SC2086
$SUDO apt-get install -y -qq --no-install-recommends $missing >/dev/null
