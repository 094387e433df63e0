#!/bin/sh
# Makes the kept pages of tests/e2e/visit_pages_test.cpp again, with the
# program of the build folder given (default build/): build the version whose
# pages are to be kept there first.
#
#   tests/data/visit_pages/make_expected.sh [BUILD]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-build}
QUORVEL_KEEP_VISIT_PAGES="$here" "$build/quorvel_tests" --gtest_filter='VisitPagesE2E.*'
