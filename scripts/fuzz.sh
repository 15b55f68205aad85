#!/usr/bin/env bash
# Builds the fuzz targets with clang in build-fuzz/ and runs each for SECONDS (default 60).
# Each starts from its committed seeds in fuzz/corpus/NAME and keeps what it learns in
# build-fuzz/corpus/NAME. Fails when any target finds a fault; the input that shows it
# is left in build-fuzz/findings/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}

options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELN_FUZZ=ON -DCMAKE_CXX_COMPILER=clang++)
cmake -S . -B build-fuzz "${options[@]}" >/dev/null
cmake --build build-fuzz -j "$(nproc)"

# Scratch files of the targets stay inside the build folder, also after a crash, and
# go at the next run.
export TMPDIR=$PWD/build-fuzz/tmp
rm -rf "$TMPDIR"
mkdir -p "$TMPDIR" build-fuzz/findings
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

failed=()
for seeds in fuzz/corpus/*/; do
    name=$(basename "$seeds")
    corpus=build-fuzz/corpus/$name
    mkdir -p "$corpus"
    # Drawing a recording must never hang, whatever its values: one second per input.
    timeout=10
    [ "$name" = RecordingDrawing ] && timeout=1
    echo "== $name: ${seconds} s"
    if ! "build-fuzz/fuzz/keln_fuzz_$name" "$corpus" "$seeds" -max_total_time="$seconds" -timeout="$timeout" \
        -rss_limit_mb=2048 -max_len=8192 -print_final_stats=1 \
        -artifact_prefix="build-fuzz/findings/$name-" 2>"build-fuzz/$name.log"; then
        grep -E 'fuzz expectation|runtime error|ERROR:|SUMMARY|Test unit written' "build-fuzz/$name.log" ||
            tail -n 40 "build-fuzz/$name.log"
        failed+=("$name")
    else
        grep -E '^stat::(number_of_executed_units|new_units_added)' "build-fuzz/$name.log" || true
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "Fuzzing found faults in: ${failed[*]} (inputs in build-fuzz/findings/)" >&2
    exit 1
fi
echo "No faults found."
