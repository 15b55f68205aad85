#!/usr/bin/env bash
# The line between the core and the windows: Qt is used only in the ui/ and qt/ folders
# (and windows/, tests/, bench/), and the core includes nothing from them. The folders
# stand on floors, each including only its own and those below it (FLOORS). With a
# keln-cli binary given, it must load no Qt library: only its report, a program of its
# own, does.
# Usage: scripts/check-layers.sh [KELN-CLI]
set -uo pipefail
cd "$(dirname "$0")/.."
status=0
sources=$(git ls-files -- '*.h' '*.cpp' 2>/dev/null || find . -name '*.h' -o -name '*.cpp' | sed 's#^\./##')
core=$(grep -vE '(^|/)(ui|qt)/|^(windows|tests|bench|build[^/]*)/' <<<"$sources")

if qt=$(grep -lE '^\s*#\s*include\s*<Q' $core); then
    echo "Qt headers in the core (move these into a ui/ or qt/ folder):" >&2
    sed 's/^/  /' <<<"$qt" >&2
    status=1
fi
if up=$(grep -nE '^\s*#\s*include\s*"([^"]*/)?(ui|qt)/' $core); then
    echo "The core includes window or Qt adapter headers:" >&2
    sed 's/^/  /' <<<"$up" >&2
    status=1
fi
# The floors from the ground up: base/ is the vocabulary every folder shares; a recording's
# way runs from the file through its evaluation to the curves, the pages and the windows.
FLOORS=(base platform recording acquisition motor evaluation app curves report analysis survey windows tools)
declare -A floor
for i in "${!FLOORS[@]}"; do floor[${FLOORS[$i]}]=$i; done
for file in $(grep -vE '^(tests|bench|fuzz|build[^/]*)/' <<<"$sources"); do
    own=${file%%/*}
    if [ -z "${floor[$own]+set}" ]; then
        echo "$file: its folder $own/ stands on no floor (add it to FLOORS in $0)" >&2
        status=1
        continue
    fi
    while IFS= read -r line; do
        target=$(sed -E 's/^[^"]*"([^"/]+)\/.*/\1/' <<<"$line")
        [ -n "${floor[$target]+set}" ] || continue
        if [ "${floor[$target]}" -gt "${floor[$own]}" ]; then
            echo "$file includes a folder above its own ($own/ -> $target/): $line" >&2
            status=1
        fi
    done < <(grep -E '^\s*#\s*include\s*"[^"/]+/' "$file")
done

if [ $# -ge 1 ]; then
    if ! libraries=$(ldd "$1" 2>&1); then
        echo "ldd $1 failed: $libraries" >&2
        status=1
    elif grep -i 'libQt' <<<"$libraries" >&2; then
        echo "$1 loads Qt's libraries (above)" >&2
        status=1
    fi
fi
exit $status
