#!/usr/bin/env bash
# Set-up, configure, build and run every test.
#   scripts/test.sh                 the normal build in build/
#   BUILD_DIR=build-asan SANITIZE=address,undefined scripts/test.sh
# BUILD_TARGETS limits the build, CTEST_ARGS selects tests (e.g. "-R Concurrency"),
# JOBS sets the parallel build and test jobs (default: every core), WERROR=ON
# fails the build on any compiler warning (as CI does).
# The reliability tests' reports (stress operations per second, the every-code
# counts, the memory figures) are printed at the end; their full output, with
# the every-code lists, is in BUILD_DIR/Testing/Temporary/LastTest.log.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
sanitize=${SANITIZE:-}
build_type=${BUILD_TYPE:-RelWithDebInfo}
jobs=${JOBS:-$(nproc)}

scripts/setup.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" -DTERRAVEX_SANITIZE="$sanitize" \
    -DTERRAVEX_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j "$jobs" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" ${CTEST_ARGS:-}
grep -h -E '^(ConcurrencyStress|EveryCode|ResourceLimits|DefinitionsAccuracy):' \
    "$build_dir/Testing/Temporary/LastTest.log" 2>/dev/null || true
