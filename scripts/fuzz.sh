#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer, in build-fuzz) and runs each for FUZZ_SECONDS
# (default 60) on a scratch copy of its seed corpus in fuzz/corpus/. Fails on
# the first finding (crash, leak, timeout, sanitizer report); the input that
# caused it is left in the scratch directory, whose name is printed.
#   scripts/fuzz.sh                      every target
#   scripts/fuzz.sh configure            only the named targets
#   FUZZ_SECONDS=3600 FUZZ_JOBS=4 scripts/fuzz.sh    a longer run
# The targets run one after the other, each in FUZZ_JOBS processes (default
# 1); JOBS sets the build's parallel jobs (default: every core), WERROR=ON
# fails the build on any compiler warning.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${FUZZ_SECONDS:-60}
jobs=${FUZZ_JOBS:-1}
build_dir=${FUZZ_BUILD_DIR:-build-fuzz}
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    targets=(create_from_name special_text_format text_to_numeric configure axis_order_file)
fi

TERRAVEX_SETUP_EXTRA="clang libclang-rt-14-dev ${TERRAVEX_SETUP_EXTRA:-}" scripts/setup.sh
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DTERRAVEX_BUILD_FUZZERS=ON -DTERRAVEX_SANITIZE=address,undefined \
    -DTERRAVEX_WERROR="${WERROR:-OFF}" >/dev/null
cmake --build "$build_dir" -j "${JOBS:-$(nproc)}" --target fuzzers

root=$(pwd)
fuzzers=$(cd "$build_dir/fuzz" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/terravex-fuzz.XXXXXX")
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
parallel=()
if [ "$jobs" -gt 1 ]; then
    # Forked workers would otherwise carry on past timeouts and running out of memory.
    parallel=(-fork="$jobs" -ignore_timeouts=0 -ignore_ooms=0 -ignore_crashes=0)
fi
status=0
for target in "${targets[@]}"; do
    work="$scratch/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -R "fuzz/corpus/$target/." "$work/corpus/"
    dict=()
    if [ -f "fuzz/dict/$target.dict" ]; then
        dict=(-dict="$root/fuzz/dict/$target.dict")
    fi
    echo "fuzz: $target for ${seconds}s"
    if ! (cd "$work" && "$fuzzers/fuzz_$target" corpus "${dict[@]}" "${parallel[@]}" \
        -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix=artifacts/ >log 2>&1) || ls "$work/artifacts/"* >/dev/null 2>&1; then
        tail -n 60 "$work/log" >&2
        echo "fuzz: $target FAILED; inputs and log in $work" >&2
        status=1
    else
        # A single process ends with its statistics, a forked run with a progress line.
        summary=$(grep -a -E '^stat::(number_of_executed_units|new_units_added)' "$work/log" |
            tr -s ' \n' ' ' || true)
        if [ -z "$summary" ]; then
            summary=$(grep -a -E '^#[0-9]+: cov' "$work/log" | tail -n 1 || true)
        fi
        echo "fuzz: $target clean: $summary"
    fi
done
if [ $status -eq 0 ]; then
    rm -rf "$scratch"
fi
exit $status
