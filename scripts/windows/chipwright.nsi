; The Windows installer of Chipwright (NSIS, 64-bit): for the user who runs it (no elevation,
; %LOCALAPPDATA%\Programs) or for every user (elevated, Program Files); a Start-menu folder with
; the program started in the operator's data.txt folder, the README and the uninstaller;
; chipwright-cli on PATH if asked; an entry in Apps & features.
; makensis -DVERSION=x.y.z.w -DSTAGE=<folder of the files> -DICON=<file.ico> -DLICENSE=<file>
;          -DHELPER=<chipwright-setup-helper.exe> -DWIZARD_BITMAP=<164x314.bmp> -DOUTFILE=<setup.exe>
; Silent: setup.exe /S [/ALLUSERS] [/PATH] [/DATA=<folder>] [/REMOVEOTHER] [/D=<install folder>];
; exit status 3 while a program of the install folder runs, 4 while the other mode's install is
; there (without /REMOVEOTHER), with nothing changed.
Unicode true
Target amd64-unicode
ManifestDPIAware true
; Elevation only when every user is chosen: the installer then starts itself again elevated.
RequestExecutionLevel user
SetCompressor /SOLID lzma
; A file in use is a Retry or Cancel, never skipped.
AllowSkipFiles off

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "FileFunc.nsh"
!include "nsDialogs.nsh"
!include "WinMessages.nsh"

!define APP "Chipwright"
!define PUBLISHER "Chipwright developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP}"
!define HELPER_EXE "chipwright-setup-helper.exe"

Name "${APP} ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "${APP} ${VERSION}"
VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "${APP}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "FileDescription" "${APP} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Copyright (c) 2026 ${PUBLISHER}"

Var AllUsers   ; 1: every user, Program Files, HKLM; 0: this user, its own folders, HKCU
Var DirGiven   ; 1 when /D= named the install folder
Var DataDir    ; the folder the program starts in, where the operator keeps data.txt
Var DataGiven  ; 1 when /DATA= named it
Var DefaultDir ; the mode's default folders, which follow a change of mode unless changed
Var DefaultData
Var RecordDir  ; what the uninstaller keeps, as it names it: the user's run record and settings
Var ConfDir
Var Menu       ; the Start-menu folder
Var ModeDialog
Var ModeJustMe
Var ModeEveryone

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_UNWELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"

!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenElevated
!insertmacro MUI_PAGE_WELCOME
!define MUI_PAGE_CUSTOMFUNCTION_PRE SkipWhenElevated
!insertmacro MUI_PAGE_LICENSE "${LICENSE}"
Page custom ModePage ModePageLeave
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_HEADER_TEXT "Folder for data.txt"
!define MUI_PAGE_HEADER_SUBTEXT "Chipwright starts in this folder and reads its version table, data.txt, from it."
!define MUI_DIRECTORYPAGE_TEXT_TOP "The Start-menu entry starts Chipwright in this folder. Setup puts a sample data.txt here if the folder has none; uninstalling leaves the folder and data.txt."
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Folder for data.txt"
!define MUI_DIRECTORYPAGE_VARIABLE $DataDir
!define MUI_PAGE_CUSTOMFUNCTION_SHOW DataPageShow
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run Chipwright now"
!define MUI_FINISHPAGE_RUN_FUNCTION RunUnelevated
!insertmacro MUI_PAGE_FINISH

; A folder to a line, since the text breaks lines at backslashes; three lines fit.
!define MUI_UNCONFIRMPAGE_TEXT_TOP "Kept: $RecordDir (your run record),$\r$\n$ConfDir (chipwright.conf),$\r$\n$DataDir (data.txt)."
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!define MUI_FINISHPAGE_TITLE "Chipwright is removed"
!define MUI_FINISHPAGE_TEXT "Kept, for you to delete if you no longer need them:$\r$\n$\r$\nyour run record in$\r$\n$RecordDir$\r$\n$\r$\nthe settings file chipwright.conf in$\r$\n$ConfDir$\r$\n$\r$\ndata.txt in$\r$\n$DataDir"
!insertmacro MUI_UNPAGE_FINISH
!insertmacro MUI_LANGUAGE "English"

; Every folder and registry hive of the mode: SetShellVarContext picks $SMPROGRAMS, $DOCUMENTS
; and SHCTX (HKLM or HKCU) together.
!macro UseMode UN
Function ${UN}UseMode
    ${If} $AllUsers == 1
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    StrCpy $Menu "$SMPROGRAMS\${APP}"
FunctionEnd
!macroend
!insertmacro UseMode ""
!insertmacro UseMode "un."

; Defaults of the mode for what the operator has not named: a folder chosen on a page stays
; (Back, another mode), one still at the old mode's default follows the mode.
Function SetModeDefaults
    Call UseMode
    ${If} $AllUsers == 1
        StrCpy $1 "$PROGRAMFILES64\${APP}"
    ${Else}
        StrCpy $1 "$LOCALAPPDATA\Programs\${APP}"
    ${EndIf}
    ${If} $DirGiven != 1
    ${AndIf} $INSTDIR == $DefaultDir
        StrCpy $INSTDIR $1
    ${EndIf}
    StrCpy $DefaultDir $1
    ; Every user: the public Documents, which each of them may reach; else the user's own.
    StrCpy $1 "$DOCUMENTS\${APP}"
    ${If} $DataGiven != 1
    ${AndIf} $DataDir == $DefaultData
        StrCpy $DataDir $1
    ${EndIf}
    StrCpy $DefaultData $1
FunctionEnd

; An install of the other mode (two entries in Apps & features, two PATH entries): offered to be
; removed first; silent, only with /REMOVEOTHER, else setup ends with exit status 4.
Function OtherMode
    ${If} $AllUsers == 1
        ReadRegStr $1 HKCU "${UNINSTALL_KEY}" "InstallLocation"
        StrCpy $2 "for you alone"
    ${Else}
        ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        StrCpy $2 "for every user"
    ${EndIf}
    ${If} $1 == ""
    ${OrIfNot} ${FileExists} "$1\uninstall.exe"
        Return
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/REMOVEOTHER" $R1
    ${If} ${Errors}
        ${If} ${Silent}
            Push "Chipwright is installed $2 in $1: uninstall it first, or run setup with /REMOVEOTHER. Nothing was changed."
            Call SayError
            SetErrorLevel 4
            Quit
        ${EndIf}
        MessageBox MB_YESNO|MB_ICONQUESTION "Chipwright is installed $2 as well, in $1.$\r$\n$\r$\nRemove that installation first?" IDYES remove
        Abort
    ${EndIf}
remove:
    ; _?=: waited for, from its own folder, which it then leaves with itself in it.
    ExecWait '"$1\uninstall.exe" /S _?=$1' $0
    ${If} $AllUsers == 1
        ReadRegStr $3 HKCU "${UNINSTALL_KEY}" "InstallLocation"
    ${Else}
        ReadRegStr $3 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${EndIf}
    ${If} $3 != ""
        Push "Chipwright installed $2 in $1 could not be removed (uninstaller: $0). Nothing was changed."
        Call SayError
        MessageBox MB_OK|MB_ICONSTOP "Chipwright installed $2 in $1 could not be removed. Uninstall it yourself, then run setup again." /SD IDOK
        SetErrorLevel 4
        Quit
    ${EndIf}
    Delete "$1\uninstall.exe"
    RMDir "$1"
FunctionEnd

; The data folder's page: its disk space is the data's, not setup's.
Function DataPageShow
    FindWindow $0 "#32770" "" $HWNDPARENT
    GetDlgItem $1 $0 1023
    ShowWindow $1 ${SW_HIDE}
    GetDlgItem $1 $0 1024
    ShowWindow $1 ${SW_HIDE}
FunctionEnd

; 1 in $0 when the process holds an administrator's rights.
Function IsAdmin
    StrCpy $0 0
    UserInfo::GetAccountType
    Pop $1
    ${If} $1 == "Admin"
        StrCpy $0 1
    ${EndIf}
FunctionEnd

; Starts this installer again elevated, for every user, and ends this one.
Function Elevate
    ${GetParameters} $R0
    ExecShell "runas" "$EXEPATH" "/ALLUSERS /ELEVATED $R0"
    Quit
FunctionEnd


; The elevated second start skips what the operator has seen already.
Function SkipWhenElevated
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ELEVATED" $R1
    ${IfNot} ${Errors}
        Abort
    ${EndIf}
FunctionEnd

Function ModePage
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Choose who may use Chipwright" "Install for yourself alone, or for every user of this computer."
    nsDialogs::Create 1018
    Pop $ModeDialog
    ${NSD_CreateRadioButton} 0 0 100% 12u "Only for me (no administrator rights needed; into my own programs folder)"
    Pop $ModeJustMe
    ${NSD_CreateRadioButton} 0 20u 100% 12u "For every user of this computer (needs administrator rights; into Program Files)"
    Pop $ModeEveryone
    ${NSD_CreateLabel} 0 44u 100% 36u "Either way each user's run record and settings stay in that user's own profile."
    Pop $0
    ${If} $AllUsers == 1
        ${NSD_Check} $ModeEveryone
    ${Else}
        ${NSD_Check} $ModeJustMe
    ${EndIf}
    nsDialogs::Show
FunctionEnd

Function ModePageLeave
    ${NSD_GetState} $ModeEveryone $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $AllUsers 1
        Call IsAdmin
        ${If} $0 != 1
            Call Elevate
        ${EndIf}
    ${Else}
        StrCpy $AllUsers 0
    ${EndIf}
    Call SetModeDefaults
    Call OtherMode
FunctionEnd

; Started through the shell, so that it runs with the user's own rights and the shortcut's
; working folder, not as the elevated installer.
Function RunUnelevated
    ${If} $AllUsers == 1
        Exec '"$WINDIR\explorer.exe" "$Menu\${APP}.lnk"'
    ${Else}
        ExecShell "open" "$Menu\${APP}.lnk"
    ${EndIf}
FunctionEnd

Section "Chipwright" SecProgram
    SectionIn RO
    Call CloseRunning
    SetOutPath "$INSTDIR"
    File "${STAGE}\chipwright.exe"
    File "${STAGE}\chipwright-cli.exe"
    File "${STAGE}\chipwright-station.exe"
    File "${STAGE}\README.txt"
    File "${STAGE}\LICENSE.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "$DataDir"
    ${IfNot} ${FileExists} "$DataDir\data.txt"
        SetOutPath "$DataDir"
        File "${STAGE}\data.txt"
    ${EndIf}

    CreateDirectory "$Menu"
    ; A shortcut's working folder is the output folder at the time it is made.
    SetOutPath "$DataDir"
    CreateShortCut "$Menu\${APP}.lnk" "$INSTDIR\chipwright.exe" "" "$INSTDIR\chipwright.exe" 0
    CreateShortCut "$Menu\${APP} Station.lnk" "$INSTDIR\chipwright-station.exe" "" \
        "$INSTDIR\chipwright-station.exe" 0
    SetOutPath "$INSTDIR"
    CreateShortCut "$Menu\README.lnk" "$INSTDIR\README.txt"
    CreateShortCut "$Menu\Uninstall ${APP}.lnk" "$INSTDIR\uninstall.exe"

    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${APP}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\chipwright.exe,0"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AllUsers" $AllUsers
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DataFolder" "$DataDir"
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Our helper, in the installer's temporary folder: PATH of any length, which the installer's own
; strings (${NSIS_MAX_STRLEN} characters) cannot hold.
!macro Helper UN
Function ${UN}Helper
    InitPluginsDir
    File "/oname=$PLUGINSDIR\${HELPER_EXE}" "${HELPER}"
FunctionEnd

; The mode's environment: the user's own, or the machine's for every user.
Function ${UN}EnvHive
    ${If} $AllUsers == 1
        StrCpy $R9 "HKLM"
    ${Else}
        StrCpy $R9 "HKCU"
    ${EndIf}
FunctionEnd

; For whoever ran setup silently: the reason on its standard error, or on the console it was
; started from.
Function ${UN}SayError
    Exch $R8
    Push $R7
    System::Call 'kernel32::GetStdHandle(i -12) p.R7'
    ${If} $R7 == 0
    ${OrIf} $R7 == -1
        System::Call 'kernel32::AttachConsole(i -1)'
        System::Call 'kernel32::GetStdHandle(i -12) p.R7'
    ${EndIf}
    ${If} $R7 != 0
    ${AndIf} $R7 != -1
        FileWrite $R7 "$R8$\r$\n"
    ${EndIf}
    Pop $R7
    Pop $R8
FunctionEnd

; Waits while a program of the install folder (chipwright.exe, chipwright-station.exe,
; chipwright-cli.exe) runs, as long as the user
; chooses Retry; Cancel, or a silent run, ends setup with exit status 3 before it changes anything.
Function ${UN}CloseRunning
    Call ${UN}Helper
retry:
    ClearErrors
    ExecWait '"$PLUGINSDIR\${HELPER_EXE}" running "$INSTDIR"' $0
    ${IfNot} ${Errors}
    ${AndIf} $0 == 1
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Chipwright runs from $INSTDIR (chipwright.exe, chipwright-station.exe or chipwright-cli.exe). Close it, then choose Retry." /SD IDCANCEL IDRETRY retry
        Push "Chipwright runs from $INSTDIR (chipwright.exe, chipwright-station.exe or chipwright-cli.exe): close it and run this again. Nothing was changed."
        Call ${UN}SayError
        SetErrorLevel 3
        Quit
    ${EndIf}
FunctionEnd
!macroend
!insertmacro Helper ""
!insertmacro Helper "un."

Section /o "chipwright-cli on PATH" SecPath
    Call Helper
    Call EnvHive
    ClearErrors
    ExecWait '"$PLUGINSDIR\${HELPER_EXE}" add $R9 "$INSTDIR"' $0
    ${If} ${Errors}
        StrCpy $0 "not started"
    ${EndIf}
    ${If} $0 == 0
        WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "AddedToPath" 1
    ${ElseIf} $0 == 1
        DetailPrint "$INSTDIR is on PATH already."
    ${Else}
        ; Read or write failed: the helper has left PATH as it was.
        DetailPrint "PATH is unchanged (helper: $0): add $INSTDIR to it yourself."
        MessageBox MB_OK|MB_ICONEXCLAMATION "Setup could not change PATH, which is as it was. Add $INSTDIR to it yourself to run chipwright-cli from any folder." /SD IDOK
    ${EndIf}
SectionEnd

LangString DESC_SecProgram ${LANG_ENGLISH} "chipwright.exe, chipwright-station.exe, chipwright-cli.exe, the README and a sample data.txt, with a Start-menu folder."
LangString DESC_SecPath ${LANG_ENGLISH} "Lets a command prompt run chipwright-cli from any folder. Uninstalling takes it off PATH again."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
    !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} $(DESC_SecProgram)
    !insertmacro MUI_DESCRIPTION_TEXT ${SecPath} $(DESC_SecPath)
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; After the sections, whose numbers it uses.
Function .onInit
    StrCpy $AllUsers 0
    StrCpy $DirGiven 0
    ${If} $INSTDIR != ""
        StrCpy $DirGiven 1
    ${EndIf}
    ${GetParameters} $R0
    ClearErrors
    ${GetOptions} $R0 "/ALLUSERS" $R1
    ${IfNot} ${Errors}
        StrCpy $AllUsers 1
        Call IsAdmin
        ${If} $0 != 1
            Call Elevate
        ${EndIf}
    ${EndIf}
    ClearErrors
    ${GetOptions} $R0 "/PATH" $R1
    ${IfNot} ${Errors}
        SectionSetFlags ${SecPath} ${SF_SELECTED}
    ${EndIf}
    StrCpy $DataGiven 0
    ClearErrors
    ${GetOptions} $R0 "/DATA=" $R1
    ${IfNot} ${Errors}
        StrCpy $DataDir $R1
        StrCpy $DataGiven 1
    ${EndIf}
    Call SetModeDefaults
    ; Without the mode page (silent, or every user named), the other mode's install now.
    ${If} ${Silent}
    ${OrIf} $AllUsers == 1
        Call OtherMode
    ${EndIf}
FunctionEnd

Function un.onInit
    ; What stays, named for this user before the mode may switch to every user's folders.
    SetShellVarContext current
    StrCpy $RecordDir "$LOCALAPPDATA\${APP}"
    StrCpy $ConfDir "$APPDATA\${APP}"
    ; The mode the installer left in the entry of its folder; an elevated start for every user.
    StrCpy $AllUsers 0
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == $INSTDIR
        StrCpy $AllUsers 1
        UserInfo::GetAccountType
        Pop $1
        ${If} $1 != "Admin"
            ${GetParameters} $R0
            ExecShell "runas" "$EXEPATH" "$R0 _?=$INSTDIR"
            Quit
        ${EndIf}
    ${EndIf}
    Call un.UseMode
    ReadRegStr $DataDir SHCTX "${UNINSTALL_KEY}" "DataFolder"
    ${If} $DataDir == ""
        StrCpy $DataDir "your data folder"
    ${EndIf}
    Call un.CloseRunning
FunctionEnd

; Takes every entry that names the install folder off PATH, and only those; a PATH left empty
; goes.
Function un.RemoveFromPath
    Call un.Helper
    Call un.EnvHive
    ClearErrors
    ExecWait '"$PLUGINSDIR\${HELPER_EXE}" remove $R9 "$INSTDIR"' $0
    ${If} ${Errors}
        StrCpy $0 "not started"
    ${EndIf}
    ${If} $0 != 0
    ${AndIf} $0 != 1
        DetailPrint "PATH is unchanged (helper: $0): take $INSTDIR off it yourself."
    ${EndIf}
FunctionEnd

; The operator's data.txt, the run record and chipwright.conf stay.
Section "Uninstall"
    ; The programs first: while one of them cannot go, the entry and the uninstaller stay.
    ClearErrors
    Delete "$INSTDIR\chipwright.exe"
    Delete "$INSTDIR\chipwright-cli.exe"
    Delete "$INSTDIR\chipwright-station.exe"
    ${If} ${Errors}
        Push "Chipwright's programs in $INSTDIR are in use: close them and run the uninstaller again."
        Call un.SayError
        MessageBox MB_OK|MB_ICONSTOP "Chipwright's programs in $INSTDIR are in use: close them and run the uninstaller again." /SD IDOK
        SetErrorLevel 3
        Abort
    ${EndIf}
    ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "AddedToPath"
    ${If} $0 == 1
        Call un.RemoveFromPath
    ${EndIf}
    Delete "$Menu\${APP}.lnk"
    Delete "$Menu\${APP} Station.lnk"
    Delete "$Menu\README.lnk"
    Delete "$Menu\Uninstall ${APP}.lnk"
    RMDir "$Menu"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    DetailPrint "Kept: the run record in $RecordDir, chipwright.conf in $ConfDir, and data.txt in $DataDir."
SectionEnd
