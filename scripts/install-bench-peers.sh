#!/bin/sh
# Installs the programs the end-to-end benchmark (build/bench/bench_editor)
# compares against. Neither the build nor the tests need them.
# Quiet and quick when everything is already there.
set -eu
exec "$(dirname "$0")/install-deps.sh" featherpad
