#!/bin/sh
# Installs the programs the benchmarks (build/bench/bench_editor, bench_pagecheck)
# compare against, and the packages whose HTML pages make the code view's
# measurement corpus (bench/codeview-accuracy/compare.mjs --set rich).
# Neither the build nor the tests need them.
# Quiet and quick when everything is already there.
set -eu
exec "$(dirname "$0")/install-deps.sh" featherpad tidy \
    apache2-doc git-doc libglib2.0-doc libgtk-3-doc debian-reference-en vim-doc libboost1.74-doc \
    libjs-jquery-ui-docs
