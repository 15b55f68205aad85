; The Windows installer, made by scripts/package-windows.sh (./run package --windows) with
; Debian's NSIS:
;
;   makensis -DVERSION=6.15.0 -DOUTFILE=...setup.exe -DINSTALL_FILES=files.nsh
;            -DUNINSTALL_FILES=unfiles.nsh packaging/windows/keln.nsi
;
; INSTALL_FILES and UNINSTALL_FILES list the program folder's files (scripts/deploy-windows.sh),
; so that the uninstaller removes exactly what was installed. The program keeps its own
; files in its data folder C:\keln\, which the installer leaves alone: a data folder of
; the original program is used as it is, and uninstalling keeps the user's recordings and
; settings.

Unicode true
; Debian's Wine runs 64-bit programs only, and the program is one.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh

!define PRODUCT "KELN"
!define DESCRIPTION "KELN 电动机经济运行测试仪 辅助软件"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KELN"
!define FILE_TYPE "KELN.Recording"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\KELN"
InstallDirRegKey HKLM "Software\KELN" "InstallDir"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=2052 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=2052 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=2052 "FileDescription" "${DESCRIPTION} 安装程序"
VIAddVersionKey /LANG=2052 "CompanyName" "KELN developers"
VIAddVersionKey /LANG=2052 "LegalCopyright" "KELN developers"

!define MUI_ICON "keln.ico"
!define MUI_UNICON "keln.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\keln.exe"
!define MUI_FINISHPAGE_TEXT "${PRODUCT} 已安装。程序的数据文件夹是 C:\keln\（设置、电机库、TEMP.KLX），首次启动时创建；$\r$\n示例电机库和示例记录在安装文件夹的 example 子文件夹中。"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Function .onInit
    SetRegView 64
    ; An earlier version is removed first, by its own uninstaller, so that no file of it
    ; that this version no longer has stays behind.
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 != ""
    ${AndIf} ${FileExists} "$0\uninstall.exe"
        ExecWait '"$0\uninstall.exe" /S _?=$0'
        Delete "$0\uninstall.exe"
        RMDir "$0"
    ${EndIf}
FunctionEnd

Section "KELN" SectionProgram
    SectionIn RO
    SetShellVarContext all
    !include "${INSTALL_FILES}"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortCut "$SMPROGRAMS\KELN.lnk" "$INSTDIR\keln.exe" "" "$INSTDIR\keln.exe" 0 SW_SHOWNORMAL "" "${DESCRIPTION}"

    ; Recordings (*.KLN) and the working recording (*.KLX) open with the program; a
    ; double-click while it runs hands the file to the running copy.
    WriteRegStr HKLM "Software\Classes\${FILE_TYPE}" "" "KELN 记录文件"
    WriteRegStr HKLM "Software\Classes\${FILE_TYPE}\DefaultIcon" "" "$INSTDIR\keln.exe,0"
    WriteRegStr HKLM "Software\Classes\${FILE_TYPE}\shell\open\command" "" '"$INSTDIR\keln.exe" "%1"'
    WriteRegStr HKLM "Software\Classes\.KLN" "" "${FILE_TYPE}"
    WriteRegStr HKLM "Software\Classes\.KLX" "" "${FILE_TYPE}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKLM "Software\KELN" "InstallDir" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT} ${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\keln.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "KELN developers"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "桌面快捷方式" SectionDesktop
    SetShellVarContext all
    CreateShortCut "$DESKTOP\KELN.lnk" "$INSTDIR\keln.exe" "" "$INSTDIR\keln.exe" 0 SW_SHOWNORMAL "" "${DESCRIPTION}"
SectionEnd

Section "Uninstall"
    SetRegView 64
    SetShellVarContext all
    Delete "$SMPROGRAMS\KELN.lnk"
    Delete "$DESKTOP\KELN.lnk"

    ; The file types, where they still are the program's.
    ReadRegStr $0 HKLM "Software\Classes\.KLN" ""
    ${If} $0 == "${FILE_TYPE}"
        DeleteRegKey HKLM "Software\Classes\.KLN"
    ${EndIf}
    ReadRegStr $0 HKLM "Software\Classes\.KLX" ""
    ${If} $0 == "${FILE_TYPE}"
        DeleteRegKey HKLM "Software\Classes\.KLX"
    ${EndIf}
    DeleteRegKey HKLM "Software\Classes\${FILE_TYPE}"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKLM "Software\KELN"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ; Exactly the files installed, then their folders where empty: anything else the user
    ; put into the installation folder stays.
    !include "${UNINSTALL_FILES}"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd
