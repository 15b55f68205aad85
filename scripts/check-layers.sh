#!/usr/bin/env bash
# The line between the core and the windows: Qt is used only in the ui/ and qt/ folders
# (and windows/, tests/, bench/), and the core includes nothing from them. With a keln-cli
# binary given, it must load no Qt library: only its report, a program of its own, does.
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
