#!/usr/bin/env bash
# Makes a Wine prefix (a Windows of its own) ready for the program and its tests:
#
#   scripts/wine-prefix.sh PREFIX
#
# 64-bit, set up once; a font with Chinese characters (wqy-microhei) in its
# C:\windows\Fonts, and the registry's font substitutes and links pointing at it, so that
# Wine's own captions and Qt's windows show Chinese text. Run again, it does nothing.
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
mkdir -p "$1"
export WINEPREFIX=$(cd "$1" && pwd) WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
ready=$WINEPREFIX/.keln-prefix-ready
[ -f "$ready" ] && exit 0

font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[ -f "$font" ] || { echo "wine-prefix: $font is missing: apt-get install fonts-wqy-microhei" >&2; exit 1; }

# No display is needed to set it up.
env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1
cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"

# The registry entries, in regedit's Unicode form (UTF-16 with its byte-order mark): the
# Chinese system fonts a program asks for, and the fonts Wine draws its own dialogs with,
# all stand for WenQuanYi Micro Hei.
reg=$(mktemp --suffix=.reg)
trap 'rm -f "$reg"' EXIT
link='hex(7):77,00,71,00,79,00,2d,00,6d,00,69,00,63,00,72,00,6f,00,68,00,65,00,69,00,2e,00,74,00,74,00,63,00,00,00,00,00'
{
    printf 'Windows Registry Editor Version 5.00\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\Fonts]\r\n'
    printf '"WenQuanYi Micro Hei & WenQuanYi Micro Hei Mono (TrueType)"="wqy-microhei.ttc"\r\n\r\n'
    printf '[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes]\r\n'
    for name in "SimSun" "宋体" "NSimSun" "新宋体" "SimHei" "黑体" "Microsoft YaHei" "微软雅黑" \
                "MS Shell Dlg" "MS Shell Dlg 2"; do
        printf '"%s"="WenQuanYi Micro Hei"\r\n' "$name"
    done
    printf '\r\n[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\FontLink\\SystemLink]\r\n'
    for name in "Tahoma" "Segoe UI" "Arial" "Microsoft Sans Serif" "MS Sans Serif" "Lucida Sans Unicode"; do
        printf '"%s"=%s\r\n' "$name" "$link"
    done
} | { printf '\xff\xfe'; iconv -f UTF-8 -t UTF-16LE; } >"$reg"
env -u DISPLAY -u WAYLAND_DISPLAY wine regedit /S "$(winepath -w "$reg")" >/dev/null 2>&1
wineserver -w
touch "$ready"
