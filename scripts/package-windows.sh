#!/usr/bin/env bash
# Makes the Windows installer keln-VERSION-win64-setup.exe in BUILD from the program folder
# BUILD/keln-win/ (./run windows made both), with Debian's NSIS and
# packaging/windows/keln.nsi:
#
#   scripts/package-windows.sh BUILD [--check]
#
# With --check, scripts/wine-checks.sh then tries the program, the installer and the
# uninstaller under Wine on a virtual display.
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -ge 1 ] || { echo "usage: $0 BUILD [--check]" >&2; exit 2; }
build=$(cd "$1" && pwd)
program=$build/keln-win
[ -f "$program/keln.exe" ] || { echo "package-windows: $program/keln.exe is missing: ./run windows makes it" >&2; exit 1; }
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || { echo "package-windows: no project version in $build/CMakeCache.txt" >&2; exit 1; }

# The program folder's files, for the installer (File) and the uninstaller (Delete, then
# RMDir of each folder from the deepest up).
work=$build/nsis
rm -rf "$work" && mkdir -p "$work"
windows_name() { local p=${1#./}; echo "${p//\//\\}"; }
(
    cd "$program"
    find . -type d | sort | while read -r dir; do
        if [ "$dir" = . ]; then echo "SetOutPath \"\$INSTDIR\""; else echo "SetOutPath \"\$INSTDIR\\$(windows_name "$dir")\""; fi
        find "$dir" -maxdepth 1 -type f | sort | while read -r file; do
            echo "File \"$program/${file#./}\""
        done
    done
) >"$work/files.nsh"
(
    cd "$program"
    find . -type f | sort | while read -r file; do echo "Delete \"\$INSTDIR\\$(windows_name "$file")\""; done
    find . -mindepth 1 -type d | sort -r | while read -r dir; do echo "RMDir \"\$INSTDIR\\$(windows_name "$dir")\""; done
) >"$work/unfiles.nsh"

setup=$build/keln-$version-win64-setup.exe
rm -f "$build"/keln-*-win64-setup.exe
makensis -V2 -DVERSION="$version" -DOUTFILE="$setup" -DINSTALL_FILES="$work/files.nsh" \
    -DUNINSTALL_FILES="$work/unfiles.nsh" packaging/windows/keln.nsi
echo "Installer: $setup ($(du -h "$setup" | cut -f1))"

[ "${2:-}" = "--check" ] || exit 0
scripts/wine-checks.sh "$build" "$setup"
