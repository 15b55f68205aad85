#!/usr/bin/env bash
# The README's pictures, made offscreen from the example recording:
#   scripts/screenshots.sh OUT BUILD
# On a demo data folder of its own with the simulated instrument (demo.sh), BUILD's
# keln-screenshots takes the main window during a run, the analysis window and the
# evaluation window; the report's curve page is keln-cli report's first page.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$1
build=$2
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
export QT_QPA_PLATFORM=offscreen
mkdir -p "$out"
scripts/demo.sh "$folder" "$build" "$build/tools/keln-screenshots" --out "$out" >/dev/null
"$build/tools/keln-cli" report "$folder/example.KLN" --out "$folder/report.pdf"
pdftoppm -png -r 60 -gray -singlefile -f 1 -l 1 "$folder/report.pdf" "$out/report-page"
for picture in main-window analysis-window evaluation-window report-page; do
    echo "$out/$picture.png: $(stat -c %s "$out/$picture.png") bytes"
done
