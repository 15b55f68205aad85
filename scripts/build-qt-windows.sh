#!/usr/bin/env bash
# Builds Qt 6.4.2 for 64-bit Windows with Debian's MinGW-w64 into PREFIX: the kit that
# ./run windows builds the program with, where no ready kit is at hand
# (scripts/qt-windows-kit.sh runs this). About half an hour on two cores.
#
#   scripts/build-qt-windows.sh PREFIX [MODULE_SOURCES]
#
# qtbase comes from Debian's source package qt6-base (the version of the host's own Qt 6,
# whose moc, rcc and uic the kit's build and ours use); a deb-src entry for the system's
# Debian release is added to apt's sources when apt knows none. The add-on modules
# qtserialport and qtsvg come from MODULE_SOURCES, a folder with Qt's
# qtserialport-6.4.2.tar.xz and qtsvg-6.4.2.tar.xz, or else from Debian's source
# packages qt6-serialport and qt6-svg.
#
# Only what the program uses is built: Core, Gui, Widgets, Network, PrintSupport, Test,
# SerialPort, Svg; the platform plugins windows, offscreen and minimal; the style
# windowsvista; the ico and svg image formats. Debian's patches are not applied (they are
# for Linux); one guard that Qt 6.4.2 lacks without Direct2D is
# (scripts/qtbase-6.4.2-no-direct2d.diff).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

[ $# -ge 1 ] || { echo "usage: $0 PREFIX [MODULE_SOURCES]" >&2; exit 2; }
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
modules=${2:-}
QT_VERSION=6.4.2

say() { echo "build-qt-windows: $*" >&2; }
fail() { say "$*"; exit 1; }

for tool in cmake ninja x86_64-w64-mingw32-g++-posix dpkg-source patch perl python3 \
            /usr/lib/qt6/libexec/moc; do
    command -v "$tool" >/dev/null || fail "$tool is missing: apt-get install cmake ninja-build g++-mingw-w64-x86-64-posix dpkg-dev patch perl python3 qt6-base-dev qt6-base-dev-tools"
done
host_version=$(dpkg-query -W -f='${Version}' qt6-base-dev-tools)
[[ $host_version == "$QT_VERSION"* ]] ||
    fail "the host's Qt tools are $host_version; the kit must be built with the same version, $QT_VERSION"

if [ "$(id -u)" -eq 0 ]; then as_root=(); else as_root=(sudo); fi

# apt-get source needs a deb-src entry, which a minimal system lacks.
ensure_source_entry() {
    apt-get source --print-uris "$1" >/dev/null 2>&1 && return 0
    . /etc/os-release
    local list=/etc/apt/sources.list.d/keln-deb-src.sources
    say "adding the deb-src entry $list for Debian $VERSION_CODENAME"
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s %s-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$VERSION_CODENAME" "$VERSION_CODENAME" | "${as_root[@]}" tee "$list" >/dev/null
    "${as_root[@]}" apt-get update -q >&2
}

work=$(mktemp -d "${TMPDIR:-/tmp}/keln-qt-build.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"

# A source package's upstream tarball (Debian's patches stay unapplied), unpacked into DIR.
debian_source() {
    local package=$1 version=$2 dir=$3
    ensure_source_entry "$package"
    mkdir -p download && (cd download && apt-get source --download-only -q "$package${version:+=$version}" >&2)
    local orig
    orig=$(ls download/"${package}"_*.orig.tar.* | head -n1)
    [ -f "$orig" ] || fail "apt-get source $package brought no upstream tarball"
    mkdir -p "$dir" && tar -xf "$orig" -C "$dir" --strip-components=1
}

say "qtbase from Debian's qt6-base $host_version"
debian_source qt6-base "$host_version" qtbase
patch -d qtbase -p1 <"$here/qtbase-$QT_VERSION-no-direct2d.diff" >&2

# The compilers, named directly: posix threads (std::thread), Debian's MinGW root. It stays
# in the kit, where the kit's qt.toolchain.cmake loads it from.
mkdir -p "$prefix/lib/cmake"
cat >"$prefix/lib/cmake/mingw-posix.cmake" <<'EOF'
# 64-bit Windows with Debian's MinGW-w64, posix thread model (std::thread).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER   x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER  x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

# Tablet support is off because Debian's source drops 3rdparty/wintab; OpenGL, D-Bus, SQL,
# XML, TLS and the other unused parts are left out.
say "configuring qtbase"
mkdir build-qtbase
(cd build-qtbase && ../qtbase/configure -prefix "$prefix" -release -shared -xplatform win32-g++ \
    -qt-host-path /usr -nomake examples -nomake tests \
    -no-opengl -no-dbus -no-feature-sql -no-feature-concurrent -no-feature-xml -no-feature-vulkan \
    -no-openssl -no-ssl -no-sctp -no-feature-brotli -no-feature-zstd -no-icu -no-direct2d \
    -no-feature-networklistmanager -no-feature-tabletevent -no-libjpeg -no-gif \
    -qt-zlib -qt-pcre -qt-libpng -qt-freetype -qt-harfbuzz -qt-doubleconversion \
    -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/lib/cmake/mingw-posix.cmake" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >&2)
say "building qtbase"
nice -n 10 cmake --build build-qtbase --parallel "$(nproc)" >&2
cmake --install build-qtbase >&2

for module in qtserialport qtsvg; do
    if [ -n "$modules" ] && [ -f "$modules/$module-$QT_VERSION.tar.xz" ]; then
        say "$module from $modules/$module-$QT_VERSION.tar.xz"
        mkdir "$module" && tar -xJf "$modules/$module-$QT_VERSION.tar.xz" -C "$module" --strip-components=1
    else
        say "$module from Debian's qt6-${module#qt}"
        debian_source "qt6-${module#qt}" "" "$module"
    fi
    mkdir "build-$module"
    (cd "build-$module" && "$prefix/bin/qt-configure-module" "../$module" >&2)
    nice -n 10 cmake --build "build-$module" --parallel "$(nproc)" >&2
    cmake --install "build-$module" >&2
done
say "the kit is in $prefix"
