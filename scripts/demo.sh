#!/usr/bin/env bash
# Starts a program on a demo data folder with a simulated instrument on COM1:
#   scripts/demo.sh FOLDER BUILD [PROGRAM [ARGUMENTS...]]
# Prepares FOLDER (prepare-demo.sh), starts BUILD's `keln-cli simulate` on a pseudo-terminal
# with the motor of the example recording's motor data, loaded as the example was taken
# (18 % to 90 % of its rating once a minute), names the terminal COM1 in the folder's
# ports.txt, then runs PROGRAM (BUILD/keln) with ARGUMENTS, --data-dir FOLDER and the
# example recording, so that its motor data are current from the start. The simulator stops
# when the program ends; the program's exit status is the script's.
set -euo pipefail
cd "$(dirname "$0")/.."
folder=$1
build=$2
shift 2
program=("$@")
[ ${#program[@]} -gt 0 ] || program=("$build/keln")
example=$folder/example.KLN

scripts/prepare-demo.sh "$folder"

out=$(mktemp)
"$build/tools/keln-cli" simulate --motor-of "$example" --profile cyclic --load 0.9 --period 60 \
    --noise 0.005 >"$out" &
simulator=$!
trap 'kill $simulator 2>/dev/null; rm -f "$out"' EXIT
for _ in $(seq 100); do
    [ -s "$out" ] && break
    kill -0 "$simulator" 2>/dev/null || break
    sleep 0.1
done
device=$(head -n 1 "$out")
if [ -n "$device" ]; then
    { grep -v -i '^[[:space:]]*COM1[[:space:]]*=' "$folder/ports.txt" 2>/dev/null || true; echo "COM1=$device"; } \
        >"$folder/ports.txt.new"
    mv "$folder/ports.txt.new" "$folder/ports.txt"
    echo "Instrument simulator on $device (COM1). Press 手动接收 to watch it live."
else
    echo "The instrument simulator did not start; the program runs without it." >&2
fi
status=0
"${program[@]}" --data-dir "$folder" "$example" || status=$?
exit $status
