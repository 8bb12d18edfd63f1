#!/usr/bin/env bash
# Builds the API reference into BUILD_DIR/docs/html (default build/) from the
# public headers with Doxygen, installing Doxygen first when it is missing.
# Any Doxygen warning, an undocumented public member among them, fails it.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
TERRAVEX_SETUP_EXTRA="doxygen ${TERRAVEX_SETUP_EXTRA:-}" scripts/setup.sh
cmake -S . -B "$build_dir" >/dev/null
cmake --build "$build_dir" --target docs
