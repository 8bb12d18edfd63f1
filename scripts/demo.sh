#!/usr/bin/env bash
# The main job on a fresh machine: set up, build, write a PROJ directory from
# the machine's PROJ database, then serve the example request: a point given
# in urn:ogc:def:crs:EPSG::4326 delivered in EPSG:25832 with the example
# configuration, and what the library makes of a few identifiers.
#   scripts/demo.sh              all of it
#   scripts/demo.sh --requests   only the requests, with build/tools/terravex
#                                and build/proj as they are (the test of the
#                                README's demo output runs it so)
set -euo pipefail
cd "$(dirname "$0")/.."

tool=build/tools/terravex
config=examples/orbelin-crs.xml

if [ "${1:-}" != "--requests" ]; then
    scripts/setup.sh
    cmake -S . -B build >/dev/null
    if ! cmake --build build -j "${JOBS:-$(nproc)}" >build/demo-build.log 2>&1; then
        cat build/demo-build.log >&2
        exit 1
    fi
    if [ ! -f build/proj/epsg ] || [ ! -f build/proj/epsg-axisorder.csv ]; then
        "$tool" projdir build/proj
    fi
fi

# Prints a terravex command as a user types it, then runs it.
show() {
    echo "\$ terravex $*"
    "$tool" "$@"
    echo
}

echo '$ echo "50.0 8.0" | terravex transform --config '"$config"' --proj-dir build/proj --srs-name urn urn:ogc:def:crs:EPSG::4326 EPSG:25832'
echo "50.0 8.0" | "$tool" transform --config "$config" --proj-dir build/proj --srs-name urn \
    urn:ogc:def:crs:EPSG::4326 EPSG:25832
echo

show resolve --config "$config" --proj-dir build/proj urn:ogc:def:crs:EPSG:6.12:4326 GK3

# The example feature server on a free port: one items page in EPSG:25832.
# $PORT stands for the port it took; Content-Length, which depends on it,
# is left out.
server=build/examples/feature-server/terravex-feature-server
data=examples/feature-server/data/cities.geojson
fifo=$(mktemp -u)
mkfifo "$fifo"
echo "\$ terravex-feature-server --config $config --proj-dir build/proj --data $data --port 0 &"
"$server" --config "$config" --proj-dir build/proj --data "$data" --port 0 >"$fifo" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; rm -f "$fifo"' EXIT
exec 3<"$fifo"
rm -f "$fifo"
if ! read -r -t 30 line <&3; then
    echo "demo: the feature server did not start" >&2
    exit 1
fi
port=${line#listening on http://127.0.0.1:}
port=${port%/}
echo "${line/:$port\//:\$PORT/}"
path='/collections/cities/items?limit=2&crs=http://www.opengis.net/def/crs/EPSG/0/25832'
echo "\$ curl -sS -D - \"http://127.0.0.1:\$PORT$path\""
curl -sS -D - "http://127.0.0.1:$port$path" | tr -d '\r' |
    sed -e '/^Content-Length:/d' -e "s/127\.0\.0\.1:$port/127.0.0.1:\$PORT/g"
echo '$ kill %1'
kill "$pid"
status=0
wait "$pid" || status=$?
trap - EXIT
exec 3<&-
if [ "$status" -ne 0 ]; then
    echo "demo: the feature server ended with status $status" >&2
    exit 1
fi
