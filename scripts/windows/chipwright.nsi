; The Windows installer of Chipwright (NSIS, 64-bit): the program and chipwright-cli into
; Program Files, a Start-menu entry that starts the program in the operator's data.txt folder, an
; uninstaller in Apps & features.
; makensis -DVERSION=x.y.z.w -DSTAGE=<folder of the files> -DICON=<file.ico> -DOUTFILE=<setup.exe>
Unicode true
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel admin
SetCompressor /SOLID lzma

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"

!define APP "Chipwright"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${APP}"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (C) Chipwright"

; The folder the program starts in, where the operator keeps data.txt.
Var DataDir

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "Folder for data.txt"
!define MUI_PAGE_HEADER_SUBTEXT "Chipwright starts in this folder and reads its version table, data.txt, from it."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The Start-menu entry starts Chipwright in this folder. Setup puts a sample data.txt here if the folder has none; uninstalling leaves the folder and data.txt."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Folder for data.txt"
!define MUI_DIRECTORYPAGE_VARIABLE $DataDir
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
    SetShellVarContext current
    StrCpy $DataDir "$DOCUMENTS\${APP}"
    ; /DATA=<folder> for a silent install into another folder.
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/DATA=" $R1
    ${IfNot} ${Errors}
        StrCpy $DataDir $R1
    ${EndIf}
FunctionEnd

Section "Chipwright"
    SetOutPath "$INSTDIR"
    File "${STAGE}\chipwright.exe"
    File "${STAGE}\chipwright-cli.exe"
    File "${STAGE}\README.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$DataDir"
    ${IfNot} ${FileExists} "$DataDir\data.txt"
        SetOutPath "$DataDir"
        File "${STAGE}\data.txt"
    ${EndIf}

    ; The shortcut's working folder is the output folder at the time it is made.
    SetOutPath "$DataDir"
    CreateShortCut "$SMPROGRAMS\${APP}.lnk" "$INSTDIR\chipwright.exe" "" "$INSTDIR\chipwright.exe" 0
    SetOutPath "$INSTDIR"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${APP}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\chipwright.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; The operator's folder and data.txt stay.
Section "Uninstall"
    Delete "$SMPROGRAMS\${APP}.lnk"
    Delete "$INSTDIR\chipwright.exe"
    Delete "$INSTDIR\chipwright-cli.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
