#!/usr/bin/env bash
# Builds the Debian package into build-package/: the optimisation the tests run with, no tests.
# With --check: checks the package's file list, its desktop entry and dependencies, installs
# it with apt-get, runs the installed program and keln-cli on the example recording, checks
# that *.KLN is known as the program's MIME type, and removes the package again.
set -euo pipefail
cd "$(dirname "$0")/.."
options=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELN_BUILD_TESTS=OFF -DKELN_BUILD_BENCH=OFF
         -DCMAKE_INSTALL_PREFIX=/usr)
cmake -S . -B build-package "${options[@]}" >/dev/null
cmake --build build-package -j "$(nproc)"
rm -f build-package/keln_*.deb
(cd build-package && cpack -G DEB >/dev/null)
deb=$(ls build-package/keln_*.deb)
echo "Package: $deb"
[ "${1:-}" = "--check" ] || exit 0

fail() { echo "package check: $*" >&2; exit 1; }

# The file list, exactly.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort >build-package/files.txt
if ! diff -u packaging/expected-files.txt build-package/files.txt; then
    fail "the file list differs from packaging/expected-files.txt"
fi
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libqt6widgets6 libqt6serialport6 libqt6printsupport6 fonts-wqy-microhei; do
    grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
desktop-file-validate packaging/keln.desktop || fail "the desktop entry is not valid"

if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "./$deb" >/dev/null
trap '"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y -q keln >/dev/null' EXIT

version=$(/usr/bin/keln --version)
grep -q "keln $(dpkg-deb -f "$deb" Version)" <<<"$version" || fail "keln --version says: $version"
/usr/bin/keln-cli info /usr/share/keln/example/example.KLN >build-package/info.txt
grep -q '^state: complete' build-package/info.txt || fail "keln-cli info: $(cat build-package/info.txt)"
grep -q '^samples: 3479' build-package/info.txt || fail "keln-cli info: $(cat build-package/info.txt)"
# The offscreen window system and a Chinese font from the installed dependencies.
QT_QPA_PLATFORM=offscreen /usr/bin/keln-cli report /usr/share/keln/example/example.KLN \
    --out build-package/report.pdf >/dev/null
pdftotext build-package/report.pdf - | grep -q '电流曲线' || fail "the installed keln-cli's report has no Chinese text"
# Installing ran the MIME database's trigger: a recording is the program's type.
grep -q 'application/x-keln-recording:\*\.kln' /usr/share/mime/globs2 ||
    fail "*.kln is not in the MIME database"
grep -q 'application/x-keln-recording' /usr/share/applications/mimeinfo.cache ||
    fail "the desktop entry is not registered for recordings"
echo "package check: passed"
