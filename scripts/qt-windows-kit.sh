#!/usr/bin/env bash
# Prints the folder of the Qt kit for 64-bit Windows (MinGW-w64) that ./run windows builds
# with, after making it ready where needed. The first of these that exists is used:
#
#   1. $KELN_QT_WINDOWS: a kit folder (with lib/cmake/Qt6/qt.toolchain.cmake), used as it is.
#   2. A kit already in the cache: $KELN_CACHE (default ${XDG_CACHE_HOME:-~/.cache}/keln),
#      in qt-6.4.2-mingw64/kit/, unpacked or built there by an earlier run.
#   3. The kit archive qt-6.4.2-mingw64-kit.tar.xz: $KELN_QT_KIT_ARCHIVE; else in a folder
#      shared/kits/ beside the checkout or beside any folder above it (../shared/kits/ for a
#      checkout in /work/NAME), the same beside the repository a clone was made from, and
#      /work/shared/kits/. It is checked against its sha256 and unpacked into the cache
#      (a few seconds).
#   4. Otherwise the kit is built from Qt's sources by scripts/build-qt-windows.sh into the
#      cache (about half an hour on two cores); the add-on modules' sources are taken from
#      $KELN_QT_MODULE_SOURCES or from the shared/kits/ folder found as in 3.
#
# Everything but the folder's name goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

QT_VERSION=6.4.2
ARCHIVE_NAME=qt-$QT_VERSION-mingw64-kit.tar.xz
ARCHIVE_SHA256=21b1a78d02e9f624c9b7455a4abef7c8c35f8835cb75b35787b1bbfb7c4a0504
TOOLCHAIN=lib/cmake/Qt6/qt.toolchain.cmake

say() { echo "qt-windows-kit: $*" >&2; }
fail() { say "$*"; exit 1; }

if [ -n "${KELN_QT_WINDOWS:-}" ]; then
    [ -f "$KELN_QT_WINDOWS/$TOOLCHAIN" ] || fail "KELN_QT_WINDOWS=$KELN_QT_WINDOWS holds no $TOOLCHAIN"
    cd "$KELN_QT_WINDOWS" && pwd
    exit 0
fi

cache=${KELN_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/keln}/qt-$QT_VERSION-mingw64
kit=$cache/kit
# The stamp is written last: a kit without it was cut short and is made again.
stamp=$kit/.keln-kit-ready
if [ -f "$stamp" ]; then
    echo "$kit"
    exit 0
fi

# The folders shared/kits/ may be in: beside this checkout or a folder above it, and beside
# the repository this one was cloned from (CI works in a fresh clone elsewhere).
kit_folders() {
    local roots=("$PWD") origin dir
    origin=$(git config --get remote.origin.url 2>/dev/null || true)
    [ -n "$origin" ] && [ -d "$origin" ] && roots+=("$(cd "$origin" && pwd)")
    for dir in "${roots[@]}"; do
        while [ "$dir" != / ]; do
            dir=$(dirname "$dir")
            echo "${dir%/}/shared/kits"
        done
    done
    echo /work/shared/kits
}

archive=${KELN_QT_KIT_ARCHIVE:-}
if [ -n "$archive" ]; then
    [ -f "$archive" ] || fail "KELN_QT_KIT_ARCHIVE=$archive does not exist"
else
    while read -r folder; do
        if [ -f "$folder/$ARCHIVE_NAME" ]; then
            archive=$folder/$ARCHIVE_NAME
            break
        fi
    done < <(kit_folders)
fi

mkdir -p "$cache"
# Unpacked or built beside the cache's kit and moved into its place when whole, so that
# a run cut short, or two at once, never leave half a kit behind.
work=$(mktemp -d "$cache/new.XXXXXX")
trap 'rm -rf "$work"' EXIT

if [ -n "$archive" ]; then
    say "checking $archive"
    echo "$ARCHIVE_SHA256  $archive" | sha256sum --check --status ||
        fail "$archive is not the kit this build was made for (sha256 $(sha256sum "$archive" | cut -d' ' -f1), expected $ARCHIVE_SHA256)"
    say "unpacking it into $kit"
    tar -xJf "$archive" -C "$work"
    [ -f "$work/kit/$TOOLCHAIN" ] || fail "$archive holds no kit/$TOOLCHAIN"
    echo "archive $ARCHIVE_SHA256" >"$work/kit/.keln-kit-ready"
else
    modules=${KELN_QT_MODULE_SOURCES:-}
    if [ -z "$modules" ]; then
        while read -r folder; do
            if [ -f "$folder/qtserialport-$QT_VERSION.tar.xz" ]; then
                modules=$folder
                break
            fi
        done < <(kit_folders)
    fi
    say "no kit archive found: building the kit from Qt's sources (about half an hour on two cores)"
    scripts/build-qt-windows.sh "$work/kit" ${modules:+"$modules"} >&2
    echo "built from sources $(date -u +%Y-%m-%dT%H:%MZ)" >"$work/kit/.keln-kit-ready"
fi

# Another run may have finished one meanwhile: it is as good as this one.
if [ ! -f "$stamp" ]; then
    rm -rf "$kit"
    mv "$work/kit" "$kit"
fi
echo "$kit"
