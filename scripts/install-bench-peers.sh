#!/bin/sh
# Installs the programs the benchmarks (build/bench/bench_editor, bench_pagecheck)
# compare against. Neither the build nor the tests need them.
# Quiet and quick when everything is already there.
set -eu
exec "$(dirname "$0")/install-deps.sh" featherpad tidy
