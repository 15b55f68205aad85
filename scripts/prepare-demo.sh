#!/usr/bin/env bash
# Prepares a demo data folder: the program's settings start from its defaults; the
# example files of data/ are copied in where the folder does not have its own yet.
set -euo pipefail
demo=${1:-demo}
mkdir -p "$demo"
for f in data/example/*; do
    [ -e "$f" ] || continue
    name=$(basename "$f")
    [ -e "$demo/$name" ] || cp "$f" "$demo/$name"
done
