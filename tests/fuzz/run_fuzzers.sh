#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) and runs each
# for a bounded time on a copy of its seed corpus. Exits non-zero when a
# build fails or any fuzzer finds a crash, a leak or a broken promise.
#
#   tests/fuzz/run_fuzzers.sh [BUILD_DIR [SECONDS]]
#
# BUILD_DIR defaults to build-fuzz (relative to the source tree), SECONDS to
# 20 per fuzzer. Crash inputs are kept in BUILD_DIR/fuzz-artifacts/.
set -euo pipefail

source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build_dir=${1:-build-fuzz}
seconds=${2:-20}
case $build_dir in
/*) ;;
*) build_dir=$source_dir/$build_dir ;;
esac

fuzzers=(config_fuzz save_file_fuzz batch_file_fuzz)
corpora=(config save_file batch_file)

generator=()
if command -v ninja >/dev/null 2>&1; then
    generator=(-G Ninja)
fi
if [[ ! -f $build_dir/CMakeCache.txt ]]; then
    cmake -S "$source_dir" -B "$build_dir" "${generator[@]}" \
        -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DSKYTARN_FUZZ=ON -DSKYTARN_SANITIZE=ON -DSKYTARN_TESTS=OFF
fi
cmake --build "$build_dir" --target "${fuzzers[@]}"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
artifacts=$build_dir/fuzz-artifacts
mkdir -p "$artifacts" "$work/tmp"
# A fuzzer that aborts leaves its working folder; here it goes with $work.
export TMPDIR=$work/tmp

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=0
for i in "${!fuzzers[@]}"; do
    fuzzer=${fuzzers[$i]}
    corpus=$work/${corpora[$i]}
    cp -r "$source_dir/tests/fuzz/corpus/${corpora[$i]}" "$corpus"
    echo "== $fuzzer: ${seconds}s"
    if "$build_dir/tests/fuzz/$fuzzer" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$artifacts/$fuzzer-" "$corpus" >"$work/$fuzzer.log" 2>&1; then
        grep -E '^(stat::number_of_executed_units|Done)' "$work/$fuzzer.log" || true
        echo "== $fuzzer: passed"
    else
        tail -n 60 "$work/$fuzzer.log"
        echo "== $fuzzer: FAILED (inputs in $artifacts)"
        failed=1
    fi
done
exit $failed
