#!/bin/sh
# Runs the whole suite through CTest. Each test starts its own virtual X
# server (scripts/with-xvfb.sh), so no display of ours is needed or touched.
set -eu
build_dir=${1:-build}
exec ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"
