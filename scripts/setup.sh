#!/usr/bin/env bash
# Installs everything Terravex needs to build, test and benchmark on a
# Debian machine. Does nothing when it is all present already.
# dpkg-dev and file are for the Debian package and its test; libcpp-httplib-dev
# is the example feature server's HTTP, and gdal-bin, python3-owslib and curl
# are the clients its tests run.
# TERRAVEX_SETUP_EXTRA names further packages, e.g. "libgdal-dev" for the
# peer benchmark bench/bench_peers.cpp or "doxygen" for the API reference
# (neither installed by default).
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    libproj-dev proj-bin proj-data
    libboost-dev libboost-filesystem-dev libboost-system-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libcli11-dev nlohmann-json3-dev libcpp-httplib-dev
    gdal-bin python3-owslib curl
    dpkg-dev file
)
if [ -n "${TERRAVEX_SETUP_EXTRA:-}" ]; then
    # shellcheck disable=SC2206
    packages+=(${TERRAVEX_SETUP_EXTRA})
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if [ ${#missing[@]} -eq 0 ]; then
    exit 0
fi

echo "setup: installing ${missing[*]}"
sudo=""
if [ "$(id -u)" -ne 0 ]; then
    sudo="sudo"
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
