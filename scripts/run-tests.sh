#!/bin/sh
# Runs the whole suite through CTest, under a virtual X display when there is
# no display of our own.
set -eu
build_dir=${1:-build}
jobs=$(nproc)

if [ -n "${DISPLAY:-}" ]; then
    exec ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1600x1200x24" \
    ctest --test-dir "$build_dir" --output-on-failure -j"$jobs"
