#!/usr/bin/env bash
# Set-up, configure, build and run every test.
#   scripts/test.sh                 the normal build in build/
#   BUILD_DIR=build-asan SANITIZE=address,undefined scripts/test.sh
# BUILD_TARGETS limits the build, CTEST_ARGS selects tests (e.g. "-R Concurrency").
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
sanitize=${SANITIZE:-}
build_type=${BUILD_TYPE:-RelWithDebInfo}
jobs=${JOBS:-$(nproc)}

scripts/setup.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE="$build_type" -DTERRAVEX_SANITIZE="$sanitize" >/dev/null
cmake --build "$build_dir" -j "$jobs" ${BUILD_TARGETS:+--target $BUILD_TARGETS}
ctest --test-dir "$build_dir" --output-on-failure -j "$jobs" ${CTEST_ARGS:-}
