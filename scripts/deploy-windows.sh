#!/usr/bin/env bash
# Makes the program folder that runs on a Windows PC with nothing installed, from the
# Windows build of ./run windows:
#
#   scripts/deploy-windows.sh BUILD KIT OUT
#
# OUT gets keln.exe, keln-cli.exe and keln-report.exe, every DLL they and the Qt plugins load that Windows itself does not have
# (Qt's from the kit, MinGW's C++ runtime from Debian's MinGW folders), the plugins in
# plugins/, Qt's Chinese texts in translations/, a qt.conf that makes the folder Qt's
# prefix, the example library and recording in example/, and the usage notes in doc/.
# Programs and DLLs are stripped of their debug information (less than half the size).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 3 ] || { echo "usage: $0 BUILD KIT OUT" >&2; exit 2; }
build=$1 kit=$2 out=$3

MINGW=x86_64-w64-mingw32
fail() { echo "deploy-windows: $*" >&2; exit 1; }

# The plugins the programs use: the window system (windows), the platforms of keln-report
# and the tests (offscreen, minimal), the native style, and the icon and SVG image formats.
PLUGINS=(platforms/qwindows.dll platforms/qoffscreen.dll platforms/qminimal.dll
         styles/qwindowsvistastyle.dll imageformats/qico.dll imageformats/qsvg.dll
         iconengines/qsvgicon.dll)
PROGRAMS=(keln.exe keln-cli.exe keln-report.exe)

# Where the DLLs come from: the kit, then MinGW's runtime (libstdc++ and libgcc beside the
# compiler, winpthread in the MinGW root).
gxx=$MINGW-g++-posix
dll_folders=("$kit/bin" "$(dirname "$($gxx -print-file-name=libstdc++-6.dll)")"
             "$(dirname "$($gxx -print-file-name=libwinpthread-1.dll)")" "/usr/$MINGW/lib")

rm -rf "$out"
mkdir -p "$out/plugins" "$out/translations" "$out/example" "$out/doc"

declare -A copied=()
# Copies the DLLs FILE imports into OUT, and theirs in turn. A DLL found in none of the
# folders is Windows' own (KERNEL32.dll, USER32.dll, ...); one named like Qt's or MinGW's
# that is missing stops the deployment rather than leaving a folder that will not start.
copy_imports() {
    local name folder found
    while read -r name; do
        [ -n "${copied[${name,,}]:-}" ] && continue
        found=
        for folder in "${dll_folders[@]}"; do
            if [ -f "$folder/$name" ]; then found=$folder/$name; break; fi
        done
        if [ -z "$found" ]; then
            [[ ${name,,} == qt6* || ${name,,} == lib* ]] && fail "$1 needs $name, found in none of ${dll_folders[*]}"
            continue
        fi
        copied[${name,,}]=1
        $MINGW-strip --strip-unneeded -o "$out/$name" "$found"
        copy_imports "$out/$name"
    done < <($MINGW-objdump -p "$1" | sed -n 's/^\s*DLL Name: //p')
}

for program in "${PROGRAMS[@]}"; do
    [ -f "$build/bin/$program" ] || fail "$build/bin/$program is missing: build it first (./run windows)"
    $MINGW-strip -o "$out/$program" "$build/bin/$program"
    copy_imports "$out/$program"
done
for plugin in "${PLUGINS[@]}"; do
    mkdir -p "$out/plugins/$(dirname "$plugin")"
    $MINGW-strip --strip-unneeded -o "$out/plugins/$plugin" "$kit/plugins/$plugin"
    copy_imports "$out/plugins/$plugin"
done

# The folder is Qt's prefix: plugins/ and translations/ are found below it wherever it is.
printf '[Paths]\nPrefix=.\n' >"$out/qt.conf"
# Qt's own texts (file dialogs, standard buttons) in Chinese, as Debian ships them.
translations=/usr/share/qt6/translations
[ -f "$translations/qtbase_zh_CN.qm" ] || fail "$translations/qtbase_zh_CN.qm is missing: apt-get install qt6-translations-l10n"
cp "$translations/qtbase_zh_CN.qm" "$out/translations/"

cp data/example/* "$out/example/"
cp data/README.md "$out/example/README.md"
cp windows/UsageNotes.html README.md "$out/doc/"
echo "deploy-windows: $out ($(du -sh "$out" | cut -f1))" >&2
