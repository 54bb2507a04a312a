#!/usr/bin/env bash
# Builds the benchmark programs in an optimised build (never a sanitizer
# build: its timings say nothing) and runs one of them:
#
#   tools/bench.sh [wire|soak|kill|log|planned|confirm] [OPTIONS]
#
#   wire     wire_bench: fetchtarn and two library transfers against tarnsim
#            --pace, median wall time against the wire time (the default)
#   soak     fault_soak: 200 full runs at each of 0.01, 0.05, 0.2 garbled bytes
#   kill     kill_test: 100 SIGKILLs at random moments of a run
#   log      log_bench: skytarn log against tarnsim --pace, the CSV export of a
#            year against sqlite3 -csv, the export's peak memory
#   planned  planned_bench: history, minmax and the reading in planned reads
#            against single reads, and skytarn history on a garbling line
#   confirm  confirm_soak: 500 runs of skytarn now --json at each of 0.01,
#            0.05, 0.2, 0.3 garbled bytes
#
# OPTIONS go to the program (--help lists them). BUILD_DIR names the build
# folder (default: build, configured RelWithDebInfo with Ninja when new).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}

case "${1:-wire}" in
    wire) program=wire_bench ;;
    soak) program=fault_soak ;;
    kill) program=kill_test ;;
    log) program=log_bench ;;
    planned) program=planned_bench ;;
    confirm) program=confirm_soak ;;
    -h|--help) sed -n '2,19p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "tools/bench.sh: wire, soak, kill, log, planned or confirm, not '$1'" >&2; exit 2 ;;
esac
[ $# -gt 0 ] && shift

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
if grep -q '^SKYTARN_SANITIZE:BOOL=ON' "$build/CMakeCache.txt"; then
    echo "tools/bench.sh: $build is a sanitizer build; set BUILD_DIR to an optimised one" >&2
    exit 2
fi
cmake --build "$build" --target "$program" >/dev/null
exec "$build/bench/$program" "$@"
