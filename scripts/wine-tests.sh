#!/usr/bin/env bash
# Runs the tests of the Windows build under Wine, offscreen (no display needed):
#
#   scripts/wine-tests.sh BUILD KIT
#
# keln_core_tests, keln_gui_tests and keln_hidpi_tests from BUILD/bin, in the Wine prefix
# BUILD/wine (scripts/wine-prefix.sh: a Chinese font in its C:\windows\Fonts), with the
# kit's Qt DLLs and MinGW's runtime found through WINEPATH. The tests of the "run" lines of
# scripts/wine-known-failures.txt are left out of the run, then run on their own to show
# which of them pass by now. Fails when a test that is not listed fails, or when a listed
# test does not exist. Ends with a count per executable.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 2 ] || { echo "usage: $0 BUILD KIT" >&2; exit 2; }
build=$(cd "$1" && pwd) kit=$2
list=scripts/wine-known-failures.txt
MINGW=x86_64-w64-mingw32

scripts/wine-prefix.sh "$build/wine"
export WINEPREFIX=$build/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
# Wine hands no QT_* variable to a Windows program, only these (as WINEPATH for PATH).
# Offscreen, Qt on Windows looks for fonts in QT_QPA_FONTDIR alone.
export WINEQT_QPA_PLATFORM=offscreen 'WINEQT_QPA_FONTDIR=C:\windows\Fonts'
# Wine's drive Z: is the Linux root.
windows_path() { local p; p=$(cd "$1" && pwd); echo "Z:${p//\//\\}"; }
gxx=$MINGW-g++-posix
WINEPATH="$(windows_path "$kit/bin");$(windows_path "$(dirname "$($gxx -print-file-name=libstdc++-6.dll)")");$(windows_path "$(dirname "$($gxx -print-file-name=libwinpthread-1.dll)")")"
export WINEPATH

# The "run SUITE.NAME -- reason" lines.
mapfile -t excluded < <(sed -n 's/^run \+\([^ ]\+\) \+-- .*/\1/p' "$list")

summary=()
failed=0
every_test=""
run_tests() {
    local name=$1; shift
    local exe=$build/bin/$name.exe log=$build/wine-$name.log
    local listed=() all filter=() test
    all=$(cd "$build/bin" && wine "$exe" --gtest_list_tests "$@" 2>/dev/null |
          awk '/^[^ ]/ {suite=$1} /^  [^ ]/ {print suite $1}' | tr -d '\r')
    every_test+=$all$'\n'
    for test in "${excluded[@]}"; do
        grep -qxF "$test" <<<"$all" && listed+=("$test")
    done
    [ ${#listed[@]} -gt 0 ] && filter=("--gtest_filter=-$(IFS=:; echo "${listed[*]}")")
    echo "== $name under Wine (log: $log)"
    local status=0
    (cd "$build/bin" && wine "$exe" "${filter[@]}" "$@") >"$log" 2>&1 || status=$?
    local passed skipped failures
    passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n1)
    skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) test.*/\1/p' "$log" | tail -n1)
    failures=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -n1)
    if [ "$status" -ne 0 ] || [ -z "$passed" ]; then
        grep -E '^\[  FAILED  \]|Failure$' "$log" | head -n 40 >&2 || tail -n 20 "$log" >&2
        failed=1
    fi
    # The listed ones on their own: which of them pass by now.
    local now_passing=""
    if [ ${#listed[@]} -gt 0 ]; then
        (cd "$build/bin" && wine "$exe" "--gtest_filter=$(IFS=:; echo "${listed[*]}")" "$@") \
            >"$build/wine-$name-listed.log" 2>&1 || true
        now_passing=$(sed -n 's/^\[       OK \] \([^ ]*\) .*/\1/p' "$build/wine-$name-listed.log" | tr -d '\r')
    fi
    summary+=("$name: $(grep -c . <<<"$all") tests, ${passed:-0} passed, ${skipped:-0} skipped, ${failures:-0} failed, ${#listed[@]} left out by $list")
    if [ -n "$now_passing" ]; then
        summary+=("  listed, but passed on their own this time (once mended, remove them from $list): $(echo $now_passing)")
    fi
}

run_tests keln_core_tests
run_tests keln_gui_tests
run_tests keln_hidpi_tests
wineserver -k 2>/dev/null || true

# Every listed test exists in one executable or another.
for test in "${excluded[@]}"; do
    if ! grep -qxF "$test" <<<"$every_test"; then
        echo "wine-tests: $list lists $test, which no test executable has: update the list" >&2
        failed=1
    fi
done

printf '%s\n' "${summary[@]}"
[ "$failed" -eq 0 ] || { echo "wine-tests: tests failed under Wine" >&2; exit 1; }
