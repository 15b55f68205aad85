#!/usr/bin/env bash
# The README's Layout table against the tree: every folder of the tree is in the table, and
# every folder in the table is in the tree. The folders are the top-level ones (hidden ones
# and build folders aside) and their ui/ and qt/ subfolders that hold sources.
# Usage: scripts/check-layout-table.sh [TREE]   (TREE: this checkout unless given)
set -uo pipefail
cd "${1:-$(dirname "$0")/..}" || exit 2

if [ ! -f README.md ]; then
    echo "no README.md in $(pwd)" >&2
    exit 2
fi

# Files as a developer has them: tracked or new (not ignored), and still there. Outside
# a git checkout, every file but those of build folders and hidden ones.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    files=$(git ls-files --cached --others --exclude-standard | while IFS= read -r f; do
        [ -e "$f" ] && printf '%s\n' "$f"
    done)
else
    files=$(find . -type f -not -path './.*' -not -path './build*' | sed 's#^\./##')
fi

in_tree=$(
    {
        grep '/' <<<"$files" | cut -d/ -f1
        grep -E '^[^/]+/(ui|qt)/[^/]+\.(h|cpp)$' <<<"$files" | cut -d/ -f1-2
    } | grep -vE '^(\.|build)' | sort -u
)

# The table's rows begin with the folder in backquotes: | `motor/ui/` | ...
in_table=$(
    sed -n '/^## Layout$/,/^## /p' README.md |
        sed -nE 's#^\| `([^`]+)/` \|.*#\1#p' | sort -u
)

if [ -z "$in_table" ]; then
    echo "README.md: no Layout table (a section '## Layout' with rows | \`folder/\` | ...)" >&2
    exit 1
fi

status=0
if missing=$(comm -23 <(printf '%s\n' "$in_tree") <(printf '%s\n' "$in_table") | grep .); then
    echo "Folders missing from the README's Layout table:" >&2
    sed 's#^\(.*\)$#  \1/#' <<<"$missing" >&2
    status=1
fi
if gone=$(comm -13 <(printf '%s\n' "$in_tree") <(printf '%s\n' "$in_table") | grep .); then
    echo "Folders in the README's Layout table that are not in the tree:" >&2
    sed 's#^\(.*\)$#  \1/#' <<<"$gone" >&2
    status=1
fi
exit $status
