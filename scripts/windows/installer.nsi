; The Windows installer of Tevrok, made by scripts/windows/make-installer from the editions'
; distributable folders.
;
; It carries both editions and installs the one the PC's Windows runs: the x64 edition (Qt 6) on
; 64-bit Windows 10 version 1809 or later, the win7 edition (Qt 5.15, 32-bit) on every other
; Windows from Windows 7 SP1 on; an older Windows is refused before anything changes. An upgrade
; keeps the installed edition as long as the Windows would still get the same one as when it was
; installed; once it would get the other (Windows 7 upgraded to Windows 10), the other replaces
; it, and every file of the old edition goes (both editions have files of the same names with
; other bytes, so the two are never mixed).
;
; It installs for the user who runs it (into a folder of the user's own) or for every user of
; the PC (one folder that every user may change, one lock, one day's upload; administrator
; rights, asked for only in that mode), and never leaves a mixed installation: it refuses while
; a Tevrok or tevrok-upload runs from the folder, holds the installation's lock while it works,
; keeps every old file aside (renamed) until every new one is in place and puts them back when
; one cannot be placed. The uninstaller works the same way and keeps what the program and the
; utility made: tumbel.ini, log/, databases, exports, the lock file.
;
; Exit statuses, of the installer and of an uninstaller run in place (uninstall.exe /S _?=FOLDER):
;   0  done
;   1  cancelled by the operator
;   2  refused before anything was changed: a Windows too old, a running program, an unknown
;      option, no administrator rights for an all-users installation
;   3  a file could not be replaced or removed: the old files were put back
;   4  installed, but the daily task could not be registered
;
; Command line (silent: /S; /D=FOLDER last and unquoted, even with blanks):
;   /AllUsers, /CurrentUser   the installation's kind (default: the installed one's, else the user's)
;   /Task[=HH:MM]             register the daily task of tevrok-upload.exe (default 08:30)
;   /NoTask                   remove the daily task this installation registered
;   /Edition=x64, /Edition=win7   this edition instead of the one chosen for the Windows (x64
;                             only where it runs); an upgrade keeps it until the Windows changes
;
; Defines given by make-installer: SETTINGS (installer-settings.nsh of the Windows build:
; VERSION, VERSION4, PUBLISHER, COPYRIGHT, HELP_URL, ABOUT_URL, ICON), FILES (each edition's
; TevrokFiles_E, SIZE_KB_E and EDITION_E, and TevrokFiles_all, TevrokPrograms_all and
; TevrokFolders_all over every edition), OUTFILE; VERSION_OVERRIDE, FAST, SIGN_COMMAND and
; SIGN_DUAL (SHA-1 and SHA-256 signatures) when asked for.

; A 32-bit installer, so that it starts on every Windows it must judge.
Unicode true
Target x86-unicode
ManifestDPIAware true
RequestExecutionLevel user
!ifdef FAST
  SetCompress off
!else
  SetCompressor /SOLID lzma
!endif

!include "${SETTINGS}"
!include "${FILES}"
!ifdef VERSION_OVERRIDE
  !define /redef VERSION "${VERSION_OVERRIDE}"
  !define /redef VERSION4 "${VERSION_OVERRIDE}.0"
!endif
!ifndef EDITION_x64
  !error "the installer carries no x64 edition"
!endif
!ifdef SIGN_DUAL
  !define SIGN_OPTIONS "--dual "
!else
  !define SIGN_OPTIONS ""
!endif
!ifdef SIGN_COMMAND
  !finalize '"${SIGN_COMMAND}" ${SIGN_OPTIONS}"%1"' = 0
  !uninstfinalize '"${SIGN_COMMAND}" ${SIGN_OPTIONS}"%1"' = 0
!endif

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include TextFunc.nsh
!include WinVer.nsh
!include x64.nsh
!include nsDialogs.nsh

; The oldest Windows each edition runs on, as its build number: 17763 is Windows 10 version
; 1809, the oldest that Qt 6 and the x64 edition run on (64-bit only); 7601 is Windows 7 SP1,
; the win7 edition's. The oldest the installer takes is the oldest edition's it carries.
!define X64_FLOOR_BUILD 17763
!define X64_FLOOR_TEXT "64 位的 Windows 10 版本 1809（内部版本 17763）"
!define WIN7_FLOOR_BUILD 7601
!define WIN7_FLOOR_TEXT "Windows 7 SP1（内部版本 7601）"
!ifdef EDITION_win7
  !define WINDOWS_FLOOR_BUILD ${WIN7_FLOOR_BUILD}
  !define WINDOWS_FLOOR_TEXT "${WIN7_FLOOR_TEXT}"
!else
  !define WINDOWS_FLOOR_BUILD ${X64_FLOOR_BUILD}
  !define WINDOWS_FLOOR_TEXT "${X64_FLOOR_TEXT}"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tevrok"
!define BROWSER_EMULATION_KEY "Software\Microsoft\Internet Explorer\Main\FeatureControl\FEATURE_BROWSER_EMULATION"
; Internet Explorer 11's own mode, for the withdrawal's browser control.
!define BROWSER_EMULATION_IE11 11001
!define TASK_NAME "Tevrok 每日上报"
!define TASK_FILE "tevrok-upload-task.xml"
; Where the program notes each desktop shortcut it made (UTF-16, one path a line).
!define SHORTCUT_RECORD "desktop-shortcuts.txt"
; The suffix of an old file kept aside while the new ones are placed.
!define KEPT ".setup-old"

Name "Tevrok ${VERSION}"
OutFile "${OUTFILE}"
BrandingText "Tevrok ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"

Var AllUsers      ; 1: every user of the PC, 0: the user who runs it
Var ModeGiven     ; 1 when /AllUsers or /CurrentUser was given
Var Edition       ; the edition to install: x64 or win7
Var EditionGiven  ; the edition /Edition= asks for, empty without it
Var Failed        ; what went wrong first, empty while all is well
Var Placing       ; 1 once every old file is aside and the new ones go in
Var LockHandle    ; the installation's lock, held while files change
Var LockMade      ; 1 when this run made the lock file
Var FolderMade    ; 1 when this run made the installation folder
Var TaskWanted    ; 1: register the task, 0: remove it, empty: leave it as it is
Var TaskTime      ; HH:MM
Var DialogMode1
Var DialogMode2
Var DialogTask
Var DialogTime

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

Page custom ModePage ModePageLeave
!define MUI_PAGE_CUSTOMFUNCTION_PRE DirectoryPre
!insertmacro MUI_PAGE_DIRECTORY
Page custom TaskPage TaskPageLeave
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductName" "Tevrok"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "LegalCopyright" "${COPYRIGHT}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileDescription" "Tevrok 安装程序"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "ProductVersion" "${VERSION}"
; The editions it carries, for whoever looks at the file (and the tests).
!ifdef EDITION_win7
  VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "Editions" "x64 win7"
!else
  VIAddVersionKey /LANG=${LANG_SIMPCHINESE} "Editions" "x64"
!endif

; --- Shared by the installer and the uninstaller (PREFIX "" or "un.") ---

!macro TevrokShared PREFIX

; Chooses every user or only this one: shell folders, SHCTX (HKLM or HKCU) and the registry's
; 64-bit view for the 64-bit edition.
Function ${PREFIX}UseMode
  ${If} $AllUsers == 1
    SetShellVarContext all
  ${Else}
    SetShellVarContext current
  ${EndIf}
  ${If} ${RunningX64}
    SetRegView 64
  ${EndIf}
FunctionEnd

; Whether this process may install for every user.
Function ${PREFIX}IsAdmin
  UserInfo::GetAccountType
  Pop $0
  ${If} $0 == "Admin"
    Push 1
  ${Else}
    Push 0
  ${EndIf}
FunctionEnd

; Takes the installation's lock (tevrok.lock) as the program takes it: the whole file,
; exclusively, without waiting. Held by a running Tevrok or tevrok-upload from the folder, it
; cannot be had, and while this run holds it neither program can start from the folder.
; Sets $Failed when the lock is held or cannot be opened.
Function ${PREFIX}TakeLock
  StrCpy $LockMade 0
  ; GENERIC_READ | GENERIC_WRITE, shared for reading and writing as the program shares it,
  ; OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_ATTRIBUTE_NORMAL.
  System::Call 'kernel32::CreateFileW(w "$INSTDIR\tevrok.lock", i 0xC0000000, i 3, p 0, i 3, i 0x00200080, p 0) p.r0 ?e'
  Pop $1
  ${If} $0 = -1
  ${AndIf} $1 = 2 ; ERROR_FILE_NOT_FOUND: no program has run here yet; CREATE_NEW
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\tevrok.lock", i 0xC0000000, i 3, p 0, i 1, i 0x00200080, p 0) p.r0 ?e'
    Pop $1
    ${If} $0 <> -1
      StrCpy $LockMade 1
    ${EndIf}
  ${EndIf}
  ${If} $0 = -1
    ${If} $1 = 32 ; ERROR_SHARING_VIOLATION
      StrCpy $Failed "running"
    ${Else}
      StrCpy $Failed "无法打开安装锁 $INSTDIR\tevrok.lock（系统错误 $1）。"
    ${EndIf}
    Return
  ${EndIf}
  ; OVERLAPPED, zeroed: the lock starts at offset 0.
  System::Call '*(p 0, p 0, i 0, i 0, p 0) p.r2'
  ; LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY over 0xFFFFFFFF:0xFFFFFFFF bytes.
  System::Call 'kernel32::LockFileEx(p r0, i 3, i 0, i 0xFFFFFFFF, i 0xFFFFFFFF, p r2) i.r3 ?e'
  Pop $1
  System::Free $2
  ${If} $3 = 0
    System::Call 'kernel32::CloseHandle(p r0)'
    ${If} $1 = 33 ; ERROR_LOCK_VIOLATION
      StrCpy $Failed "running"
    ${Else}
      StrCpy $Failed "无法锁定安装锁 $INSTDIR\tevrok.lock（系统错误 $1）。"
    ${EndIf}
    ${If} $LockMade == 1
      Delete "$INSTDIR\tevrok.lock"
    ${EndIf}
    Return
  ${EndIf}
  StrCpy $LockHandle $0
FunctionEnd

; The browser control's mode for Tevrok.exe goes from both views of the registry (the one of each
; edition).
Function ${PREFIX}RemoveBrowserMode
  ${If} ${RunningX64}
    SetRegView 32
    DeleteRegValue SHCTX "${BROWSER_EMULATION_KEY}" "Tevrok.exe"
  ${EndIf}
  Call ${PREFIX}UseMode
  DeleteRegValue SHCTX "${BROWSER_EMULATION_KEY}" "Tevrok.exe"
FunctionEnd

; Lets the lock go; a lock file this run made goes with it.
Function ${PREFIX}ReleaseLock
  ${If} $LockHandle != ""
    System::Call 'kernel32::CloseHandle(p $LockHandle)'
    StrCpy $LockHandle ""
    ${If} $LockMade == 1
      Delete "$INSTDIR\tevrok.lock"
    ${EndIf}
  ${EndIf}
FunctionEnd

; Waits until the lock can be had and no program of the folder is open: the operator closes
; them and chooses 重试, or 取消 (the only answer of a silent run) ends the run with status 2
; before anything has changed.
Function ${PREFIX}WaitForClosedProgram
  Exch $R9 ; what is being done: 安装 / 卸载
  ${Do}
    StrCpy $Failed ""
    Call ${PREFIX}TakeLock
    ${If} $Failed == ""
      !insertmacro TevrokPrograms_all TevrokCheckProgram
      ${If} $Failed != ""
        Call ${PREFIX}ReleaseLock
      ${EndIf}
    ${EndIf}
    ${If} $Failed == ""
      ${Break}
    ${EndIf}
    ${If} $Failed == "running"
      DetailPrint "Tevrok 正在运行：$INSTDIR"
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "Tevrok 正在从 $INSTDIR 运行（程序窗口或每日上报 tevrok-upload）。$\r$\n$\r$\n请先关闭程序，然后点击“重试”继续$R9；点击“取消”退出$R9，不做任何更改。" \
        /SD IDCANCEL IDRETRY next
    ${Else}
      DetailPrint "$Failed"
      MessageBox MB_RETRYCANCEL|MB_ICONSTOP "$Failed" /SD IDCANCEL IDRETRY next
    ${EndIf}
    Pop $R9
    SetErrorLevel 2
    Quit
    next:
  ${Loop}
  Pop $R9
FunctionEnd

; Keeps an installed file aside as FILE.setup-old (a stale one from an interrupted run goes
; first), so that it can be put back until every new file is in place.
Function ${PREFIX}KeepAside
  Exch $R0 ; the file's path inside the folder
  ${If} $Failed == ""
  ${AndIf} ${FileExists} "$INSTDIR\$R0"
  ${AndIf} "$INSTDIR\$R0" != $EXEPATH
    Delete "$INSTDIR\$R0${KEPT}"
    ClearErrors
    Rename "$INSTDIR\$R0" "$INSTDIR\$R0${KEPT}"
    ${If} ${Errors}
      StrCpy $Failed "无法替换文件 $INSTDIR\$R0（文件正被使用或没有权限）。"
      DetailPrint "$Failed"
    ${EndIf}
  ${EndIf}
  Pop $R0
FunctionEnd

; After a failure: the file placed by this run goes and the kept one comes back. While the
; old files are still being put aside ($Placing empty) a file without a kept copy is an old one
; and stays.
Function ${PREFIX}PutBack
  Exch $R0
  ${If} ${FileExists} "$INSTDIR\$R0${KEPT}"
    Delete "$INSTDIR\$R0"
    ClearErrors
    Rename "$INSTDIR\$R0${KEPT}" "$INSTDIR\$R0"
    ${If} ${Errors}
      DetailPrint "无法恢复文件 $INSTDIR\$R0（原文件保留为 $R0${KEPT}）"
      StrCpy $Failed "$Failed$\r$\n无法恢复文件 $INSTDIR\$R0，原文件保留为 $R0${KEPT}。"
    ${EndIf}
  ${ElseIf} $Placing == 1
    Delete "$INSTDIR\$R0"
  ${EndIf}
  Pop $R0
FunctionEnd

; Once every new file is in place (or every file is removed): the kept copies go.
Function ${PREFIX}DropKept
  Exch $R0
  Delete "$INSTDIR\$R0${KEPT}"
  Pop $R0
FunctionEnd

!macroend

; A program of the folder that cannot be opened for writing is running (or held by another
; program): ERROR_SHARING_VIOLATION.
!macro TevrokCheckProgram REL
  ${If} $Failed == ""
    System::Call 'kernel32::CreateFileW(w "$INSTDIR\${REL}", i 0x40000000, i 7, p 0, i 3, i 0, p 0) p.r0 ?e'
    Pop $1
    ${If} $0 = -1
      ${If} $1 = 32
        StrCpy $Failed "running"
      ${EndIf}
    ${Else}
      System::Call 'kernel32::CloseHandle(p r0)'
    ${EndIf}
  ${EndIf}
!macroend

!macro TevrokKeepAside DIR REL SRC
  Push "${REL}"
  Call KeepAside
!macroend
!macro un.TevrokKeepAside DIR REL SRC
  Push "${REL}"
  Call un.KeepAside
!macroend
!macro TevrokPutBack DIR REL SRC
  Push "${REL}"
  Call PutBack
!macroend
!macro un.TevrokPutBack DIR REL SRC
  Push "${REL}"
  Call un.PutBack
!macroend
!macro TevrokDropKept DIR REL SRC
  Push "${REL}"
  Call DropKept
!macroend
!macro un.TevrokDropKept DIR REL SRC
  Push "${REL}"
  Call un.DropKept
!macroend
!macro TevrokPlace DIR REL SRC
  ${If} $Failed == ""
    CreateDirectory "$INSTDIR\${DIR}"
    ClearErrors
    SetOverwrite try
    File "/oname=$INSTDIR\${REL}" "${SRC}"
    ${If} ${Errors}
      StrCpy $Failed "无法写入文件 $INSTDIR\${REL}。"
      DetailPrint "$Failed"
    ${EndIf}
  ${EndIf}
!macroend
!macro TevrokRemoveFolder REL
  RMDir "$INSTDIR\${REL}"
!macroend

; Every file of every edition the installer carries, each once: an edition's files go when the
; other edition replaces it.
!macro TevrokAllFiles ACTION
  !insertmacro TevrokFiles_all ${ACTION}
  !insertmacro ${ACTION} "" "uninstall.exe" ""
!macroend

!insertmacro TevrokShared ""
!insertmacro TevrokShared "un."

; --- The installer ---

; The edition a Windows of this PC's architecture and the given build gets: x64 on a 64-bit
; Windows from its floor on, else win7 from its floor on; empty when neither runs there.
Function EditionFor
  Exch $R0 ; the build
  ${If} ${RunningX64}
  ${AndIf} $R0 >= ${X64_FLOOR_BUILD}
    StrCpy $R0 x64
  !ifdef EDITION_win7
  ${ElseIf} $R0 >= ${WIN7_FLOOR_BUILD}
    StrCpy $R0 win7
  !endif
  ${Else}
    StrCpy $R0 ""
  ${EndIf}
  Exch $R0
FunctionEnd

; The edition this Windows gets.
Function EditionHere
  ${WinVerGetBuild} $R0
  Push $R0
  Call EditionFor
FunctionEnd

; The edition to install ($Edition): the one /Edition= asked for; else the installed one, kept
; while this Windows gets the same edition as the one it was installed on (so the win7 edition
; asked for on a Windows 10 stays, and one installed on Windows 7 gives way to the x64 edition
; once that Windows is Windows 10); else the one this Windows gets. Reads the uninstall entry
; of the installation's kind (UseMode first).
Function ChooseEdition
  Call EditionHere
  Pop $Edition
  ${If} $EditionGiven != ""
    StrCpy $Edition $EditionGiven
    Return
  ${EndIf}
  !ifdef EDITION_win7
    ReadRegStr $R1 SHCTX "${UNINSTALL_KEY}" "Edition"
    ReadRegStr $R2 SHCTX "${UNINSTALL_KEY}" "WindowsBuild"
    ; Only the win7 edition can be installed where the other is chosen: the x64 edition runs
    ; nowhere the win7 one is chosen.
    ${If} $R1 == win7
    ${AndIf} $Edition == x64
    ${AndIf} $R2 != ""
      Push $R2
      Call EditionFor
      Pop $R3
      ${If} $R3 == x64
        StrCpy $Edition win7
      ${EndIf}
    ${EndIf}
  !endif
FunctionEnd

; The folder of an installation of the current kind, or empty.
Function InstalledFolder
  Call UseMode
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
  Push $0
FunctionEnd

; The folder: the installed one, else the kind's default (the user's programs folder, or
; Tevrok at the root of the system's drive, out of Program Files, which users cannot write).
Function DefaultFolder
  Call InstalledFolder
  Pop $0
  ${If} $0 == ""
    ${If} $AllUsers == 1
      StrCpy $0 $WINDIR 2
      StrCpy $0 "$0\Tevrok"
    ${Else}
      StrCpy $0 "$LOCALAPPDATA\Programs\Tevrok"
    ${EndIf}
  ${EndIf}
  StrCpy $INSTDIR $0
FunctionEnd

; HH:MM with a valid hour and minute (empty: 08:30), or empty when it is none.
Function CheckTime
  Exch $R0
  ${If} $R0 == ""
    StrCpy $R0 "08:30"
  ${EndIf}
  StrLen $R1 $R0
  StrCpy $R2 $R0 1 2
  ${If} $R1 <> 5
  ${OrIf} $R2 != ":"
    StrCpy $R0 ""
  ${Else}
    ; Each of the four digits: a character that stays itself as a number is one.
    ${ForEach} $R3 0 4 + 1
      ${If} $R3 <> 2
        StrCpy $R4 $R0 1 $R3
        IntOp $R5 $R4 + 0
        ${If} "$R5" != "$R4"
          StrCpy $R0 ""
          ${Break}
        ${EndIf}
      ${EndIf}
    ${Next}
    ${If} $R0 != ""
      ; Tens and units apart: a leading 0 would be read as octal.
      StrCpy $R1 $R0 1
      StrCpy $R2 $R0 1 1
      IntOp $R1 $R1 * 10
      IntOp $R1 $R1 + $R2
      StrCpy $R2 $R0 1 3
      StrCpy $R3 $R0 1 4
      IntOp $R2 $R2 * 10
      IntOp $R2 $R2 + $R3
      ${If} $R1 > 23
      ${OrIf} $R2 > 59
        StrCpy $R0 ""
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Exch $R0
FunctionEnd

Function .onInit
  SetErrorLevel 0
  Call EditionHere
  Pop $1
  ${If} $1 == ""
    ${WinVerGetBuild} $0
    !ifdef EDITION_win7
      MessageBox MB_OK|MB_ICONSTOP \
        "Tevrok 支持的最旧的 Windows 是 ${WINDOWS_FLOOR_TEXT}。$\r$\n这台电脑的 Windows（内部版本 $0）不能运行 Tevrok，安装程序没有做任何更改。" \
        /SD IDOK
    !else
      MessageBox MB_OK|MB_ICONSTOP \
        "Tevrok 需要 ${WINDOWS_FLOOR_TEXT} 或更新的 Windows。$\r$\n这台电脑的 Windows（内部版本 $0）不能运行 Tevrok，安装程序没有做任何更改。" \
        /SD IDOK
    !endif
    SetErrorLevel 2
    Quit
  ${EndIf}

  ${GetParameters} $R0
  StrCpy $EditionGiven ""
  ClearErrors
  ${GetOptions} $R0 "/Edition=" $0
  ${IfNot} ${Errors}
    ${If} $0 == x64
      ${If} $1 != x64
        MessageBox MB_OK|MB_ICONSTOP \
          "Tevrok 的 ${EDITION_LABEL_x64}需要 ${X64_FLOOR_TEXT} 或更新的 Windows，这台电脑只能安装 ${EDITION_LABEL_win7}。安装程序没有做任何更改。" \
          /SD IDOK
        SetErrorLevel 2
        Quit
      ${EndIf}
      StrCpy $EditionGiven x64
    !ifdef EDITION_win7
    ${ElseIf} $0 == win7
      StrCpy $EditionGiven win7
    !endif
    ${Else}
      MessageBox MB_OK|MB_ICONSTOP "这个安装程序没有“$0”版（/Edition=$0）。安装程序没有做任何更改。" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}
  StrCpy $ModeGiven 0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 1
    StrCpy $ModeGiven 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/CurrentUser" $0
  ${IfNot} ${Errors}
    StrCpy $AllUsers 0
    StrCpy $ModeGiven 1
  ${EndIf}
  ${If} $ModeGiven == 0
    ; An installation for every user, when there is one, is upgraded as such.
    StrCpy $AllUsers 1
    Call InstalledFolder
    Pop $0
    ${If} $0 == ""
      StrCpy $AllUsers 0
    ${EndIf}
  ${EndIf}
  Call UseMode

  StrCpy $TaskWanted ""
  StrCpy $TaskTime "08:30"
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "ScheduledTaskTime"
  ${If} $0 != ""
    StrCpy $TaskTime $0
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/Task" $0
  ${IfNot} ${Errors}
    ; /Task or /Task=HH:MM
    StrCpy $1 $0 1
    ${If} $1 == "="
      StrCpy $0 $0 "" 1
    ${EndIf}
    Push $0
    Call CheckTime
    Pop $TaskTime
    ${If} $TaskTime == ""
      MessageBox MB_OK|MB_ICONSTOP "/Task 的时间“$0”无效，应为 时:分，例如 /Task=08:30。安装程序没有做任何更改。" /SD IDOK
      SetErrorLevel 2
      Quit
    ${EndIf}
    StrCpy $TaskWanted 1
  ${EndIf}
  ClearErrors
  ${GetOptions} $R0 "/NoTask" $0
  ${IfNot} ${Errors}
    StrCpy $TaskWanted 0
  ${EndIf}

  ${If} ${Silent}
  ${AndIf} $AllUsers == 1
    Call IsAdmin
    Pop $0
    ${If} $0 == 0
      ; A silent run cannot ask for the rights: it is started with them or refused.
      SetErrorLevel 2
      Quit
    ${EndIf}
  ${EndIf}

  ; /D= sets the folder before this function runs; without it the kind's default.
  ${If} $INSTDIR == ""
    Call DefaultFolder
  ${EndIf}
FunctionEnd

Function ModePage
  ${If} $ModeGiven == 1
    Abort
  ${EndIf}
  !insertmacro MUI_HEADER_TEXT "安装方式" "选择为谁安装 Tevrok。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateLabel} 0 0 100% 36u \
    "为所有用户安装时，这台电脑的每个用户共用一个安装文件夹、一个 tumbel.ini 和同一天的上报，不会重复上报。这种方式需要管理员权限。"
  Pop $0
  ${NSD_CreateRadioButton} 10u 44u 100% 14u "仅为我安装（$LOCALAPPDATA\Programs\Tevrok）"
  Pop $DialogMode1
  ${NSD_CreateRadioButton} 10u 62u 100% 14u "为这台电脑的所有用户安装（需要管理员权限）"
  Pop $DialogMode2
  ${If} $AllUsers == 1
    ${NSD_Check} $DialogMode2
  ${Else}
    ${NSD_Check} $DialogMode1
  ${EndIf}
  nsDialogs::Show
FunctionEnd

Function ModePageLeave
  ${NSD_GetState} $DialogMode2 $0
  ${If} $0 == ${BST_CHECKED}
    Call IsAdmin
    Pop $1
    ${If} $1 == 0
      ; Started again with the rights, which Windows asks the operator for; this copy ends.
      ExecShell "runas" "$EXEPATH" "/AllUsers"
      Quit
    ${EndIf}
    StrCpy $1 1
  ${Else}
    StrCpy $1 0
  ${EndIf}
  ${If} $1 != $AllUsers
    StrCpy $AllUsers $1
    Call UseMode
    Call DefaultFolder
  ${EndIf}
FunctionEnd

Function DirectoryPre
  Call UseMode
FunctionEnd

Function TaskPage
  !insertmacro MUI_HEADER_TEXT "每日上报" "可以让 Windows 任务计划程序每天运行 tevrok-upload.exe。"
  nsDialogs::Create 1018
  Pop $0
  ${NSD_CreateCheckBox} 0 0 100% 14u "每天定时运行 tevrok-upload.exe（不打开程序窗口也会上报）"
  Pop $DialogTask
  ${NSD_CreateLabel} 10u 20u 90u 12u "上报时间（时:分）："
  Pop $0
  ${NSD_CreateText} 100u 18u 40u 13u "$TaskTime"
  Pop $DialogTime
  ${NSD_CreateLabel} 0 40u 100% 48u \
    "开启后，请在程序“基础信息”页关闭程序自带的定时上报，以免同一天上报两次。错过的上报时间（例如电脑当时关机）会在开机后尽快补上，使用电池时也会运行。"
  Pop $0
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "ScheduledTask"
  ${If} $TaskWanted == 1
  ${OrIf} $0 != ""
    ${If} $TaskWanted != 0
      ${NSD_Check} $DialogTask
    ${EndIf}
  ${EndIf}
  ${NSD_SetFocus} $DialogTask
  nsDialogs::Show
FunctionEnd

Function TaskPageLeave
  ${NSD_GetState} $DialogTask $0
  ${If} $0 == ${BST_CHECKED}
    ${NSD_GetText} $DialogTime $1
    Push $1
    Call CheckTime
    Pop $2
    ${If} $2 == ""
      MessageBox MB_OK|MB_ICONEXCLAMATION "时间“$1”无效，请按 时:分 填写，例如 08:30。"
      Abort
    ${EndIf}
    StrCpy $TaskTime $2
    StrCpy $TaskWanted 1
  ${Else}
    StrCpy $TaskWanted 0
  ${EndIf}
FunctionEnd

; In an installation for every user, every user of the PC may change the folder's files: the
; program writes tumbel.ini, log/, the lock and its update there. Users (S-1-5-32-545) is named
; by its SID, whatever the system's language. Refused, the installation ends with status 2
; before a file is copied.
Function AllowEveryUser
  ${If} $AllUsers == 1
    nsExec::ExecToLog '"$SYSDIR\icacls.exe" "$INSTDIR" /grant *S-1-5-32-545:(OI)(CI)M'
    Pop $0
    ${If} $0 != 0
      Call ReleaseLock
      ${If} $FolderMade == 1
        RMDir "$INSTDIR"
      ${EndIf}
      MessageBox MB_OK|MB_ICONSTOP "无法让所有用户修改文件夹 $INSTDIR（icacls：$0）。安装程序没有复制任何文件。" /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
  ${EndIf}
FunctionEnd

; Ends the installation after a failure: the old files back, the lock let go, status 3.
Function FailInstall
  DetailPrint "正在恢复原来的文件……"
  SetDetailsPrint none
  !insertmacro TevrokAllFiles TevrokPutBack
  SetDetailsPrint both
  ${If} $FolderMade == 1
    !insertmacro TevrokFolders_all TevrokRemoveFolder
  ${EndIf}
  Call ReleaseLock
  ${If} $FolderMade == 1
    RMDir "$INSTDIR"
  ${EndIf}
  MessageBox MB_OK|MB_ICONSTOP "$Failed$\r$\n$\r$\n安装没有完成，原来的文件已恢复。" /SD IDOK
  SetErrorLevel 3
  Abort
FunctionEnd

; The daily task, as Task Scheduler's definition (UTF-16 with a byte-order mark): every day at
; the chosen time, as soon as possible after a start that was missed, on battery too, never two
; at once, never restarted by the scheduler (the command waits and resumes by itself when the
; platform does not answer). It runs in the user's own account without a stored password
; (S4U: no network credentials of the user, so SQL Server logins only), or only while the user
; is logged on when tumbel.ini chooses Windows authentication.
Function WriteTaskDefinition
  ReadINIStr $0 "$INSTDIR\tumbel.ini" "tevrok" "windowsauth"
  ${If} $0 == "1"
    StrCpy $1 "InteractiveToken"
  ${Else}
    StrCpy $1 "S4U"
  ${EndIf}
  ReadEnvStr $2 USERDOMAIN
  ReadEnvStr $3 USERNAME
  ${If} $2 != ""
    StrCpy $3 "$2\$3"
  ${EndIf}
  ${WordReplace} "$3" "&" "&amp;" "+" $3
  ${WordReplace} "$INSTDIR" "&" "&amp;" "+" $4
  ${GetTime} "" "L" $5 $6 $7 $8 $9 $R1 $R2
  ClearErrors
  FileOpen $R0 "$INSTDIR\${TASK_FILE}" w
  ${If} ${Errors}
    Push 0
    Return
  ${EndIf}
  FileWriteUTF16LE /BOM $R0 '<?xml version="1.0" encoding="UTF-16"?>$\r$\n'
  FileWriteUTF16LE $R0 '<Task version="1.2" xmlns="http://schemas.microsoft.com/windows/2004/02/mit/task">$\r$\n'
  FileWriteUTF16LE $R0 '  <RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $R0 '    <Description>Tevrok：每天运行 tevrok-upload.exe，上报当天的读数。</Description>$\r$\n'
  FileWriteUTF16LE $R0 '  </RegistrationInfo>$\r$\n'
  FileWriteUTF16LE $R0 '  <Triggers>$\r$\n'
  FileWriteUTF16LE $R0 '    <CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $R0 '      <StartBoundary>$7-$6-$5T$TaskTime:00</StartBoundary>$\r$\n'
  FileWriteUTF16LE $R0 '      <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $R0 '      <ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $R0 '        <DaysInterval>1</DaysInterval>$\r$\n'
  FileWriteUTF16LE $R0 '      </ScheduleByDay>$\r$\n'
  FileWriteUTF16LE $R0 '    </CalendarTrigger>$\r$\n'
  FileWriteUTF16LE $R0 '  </Triggers>$\r$\n'
  FileWriteUTF16LE $R0 '  <Principals>$\r$\n'
  FileWriteUTF16LE $R0 '    <Principal id="Author">$\r$\n'
  FileWriteUTF16LE $R0 '      <UserId>$3</UserId>$\r$\n'
  FileWriteUTF16LE $R0 '      <LogonType>$1</LogonType>$\r$\n'
  FileWriteUTF16LE $R0 '      <RunLevel>LeastPrivilege</RunLevel>$\r$\n'
  FileWriteUTF16LE $R0 '    </Principal>$\r$\n'
  FileWriteUTF16LE $R0 '  </Principals>$\r$\n'
  FileWriteUTF16LE $R0 '  <Settings>$\r$\n'
  FileWriteUTF16LE $R0 '    <MultipleInstancesPolicy>IgnoreNew</MultipleInstancesPolicy>$\r$\n'
  FileWriteUTF16LE $R0 '    <DisallowStartIfOnBatteries>false</DisallowStartIfOnBatteries>$\r$\n'
  FileWriteUTF16LE $R0 '    <StopIfGoingOnBatteries>false</StopIfGoingOnBatteries>$\r$\n'
  FileWriteUTF16LE $R0 '    <StartWhenAvailable>true</StartWhenAvailable>$\r$\n'
  FileWriteUTF16LE $R0 '    <RunOnlyIfNetworkAvailable>false</RunOnlyIfNetworkAvailable>$\r$\n'
  FileWriteUTF16LE $R0 '    <IdleSettings>$\r$\n'
  FileWriteUTF16LE $R0 '      <StopOnIdleEnd>false</StopOnIdleEnd>$\r$\n'
  FileWriteUTF16LE $R0 '      <RestartOnIdle>false</RestartOnIdle>$\r$\n'
  FileWriteUTF16LE $R0 '    </IdleSettings>$\r$\n'
  FileWriteUTF16LE $R0 '    <AllowStartOnDemand>true</AllowStartOnDemand>$\r$\n'
  FileWriteUTF16LE $R0 '    <Enabled>true</Enabled>$\r$\n'
  FileWriteUTF16LE $R0 '    <Hidden>false</Hidden>$\r$\n'
  FileWriteUTF16LE $R0 '    <RunOnlyIfIdle>false</RunOnlyIfIdle>$\r$\n'
  FileWriteUTF16LE $R0 '    <WakeToRun>false</WakeToRun>$\r$\n'
  FileWriteUTF16LE $R0 '    <ExecutionTimeLimit>PT12H</ExecutionTimeLimit>$\r$\n'
  FileWriteUTF16LE $R0 '    <Priority>7</Priority>$\r$\n'
  FileWriteUTF16LE $R0 '  </Settings>$\r$\n'
  FileWriteUTF16LE $R0 '  <Actions Context="Author">$\r$\n'
  FileWriteUTF16LE $R0 '    <Exec>$\r$\n'
  FileWriteUTF16LE $R0 '      <Command>"$4\tevrok-upload.exe"</Command>$\r$\n'
  FileWriteUTF16LE $R0 '      <WorkingDirectory>$4</WorkingDirectory>$\r$\n'
  FileWriteUTF16LE $R0 '    </Exec>$\r$\n'
  FileWriteUTF16LE $R0 '  </Actions>$\r$\n'
  FileWriteUTF16LE $R0 '</Task>$\r$\n'
  FileClose $R0
  Push 1
FunctionEnd

Function RegisterTask
  DetailPrint "正在创建每日上报任务“${TASK_NAME}”（$TaskTime）"
  Call WriteTaskDefinition
  Pop $0
  ${If} $0 == 1
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Create /XML "$INSTDIR\${TASK_FILE}" /TN "${TASK_NAME}" /F'
    Pop $0
  ${Else}
    StrCpy $0 "无法写入 $INSTDIR\${TASK_FILE}"
  ${EndIf}
  ${If} $0 == 0
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "ScheduledTask" "${TASK_NAME}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "ScheduledTaskTime" "$TaskTime"
  ${Else}
    DetailPrint "无法创建每日上报任务（$0）"
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "程序已安装，但无法创建每日上报任务（schtasks：$0）。$\r$\n可以稍后按说明用 schtasks /Create /XML 手动创建。" /SD IDOK
    SetErrorLevel 4
  ${EndIf}
FunctionEnd

Function RemoveTask
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "ScheduledTask"
  ${If} $0 != ""
    DetailPrint "正在删除每日上报任务“$0”"
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "$0" /F'
    Pop $1
    DeleteRegValue SHCTX "${UNINSTALL_KEY}" "ScheduledTask"
    DeleteRegValue SHCTX "${UNINSTALL_KEY}" "ScheduledTaskTime"
  ${EndIf}
  Delete "$INSTDIR\${TASK_FILE}"
FunctionEnd

Section
  Call UseMode
  Call ChooseEdition
  StrCpy $Failed ""
  StrCpy $Placing ""
  StrCpy $FolderMade 0
  ; A program running from an existing folder is found before anything changes; a new folder
  ; is made first, and its lock keeps the programs out while the files go in.
  ${If} ${FileExists} "$INSTDIR\*.*"
    Push "安装"
    Call WaitForClosedProgram
    Call AllowEveryUser
  ${Else}
    ClearErrors
    CreateDirectory "$INSTDIR"
    ${If} ${Errors}
      MessageBox MB_OK|MB_ICONSTOP "无法创建文件夹 $INSTDIR。安装程序没有做任何更改。" /SD IDOK
      SetErrorLevel 2
      Abort
    ${EndIf}
    StrCpy $FolderMade 1
    Call AllowEveryUser
    Push "安装"
    Call WaitForClosedProgram
  ${EndIf}

  DetailPrint "正在保留原来的文件……"
  SetDetailsPrint none
  !insertmacro TevrokAllFiles TevrokKeepAside
  SetDetailsPrint both
  ${If} $Failed != ""
    Call FailInstall
  ${EndIf}
  StrCpy $Placing 1
  ${If} $Edition == x64
    DetailPrint "正在复制新文件（${EDITION_LABEL_x64}）……"
  ${Else}
    DetailPrint "正在复制新文件（${EDITION_LABEL_win7}）……"
  ${EndIf}
  ${If} $Edition == x64
    !insertmacro TevrokFiles_x64 TevrokPlace
  !ifdef EDITION_win7
  ${ElseIf} $Edition == win7
    !insertmacro TevrokFiles_win7 TevrokPlace
  !endif
  ${EndIf}
  ${If} $Failed == ""
    ClearErrors
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
      StrCpy $Failed "无法写入文件 $INSTDIR\uninstall.exe。"
    ${EndIf}
  ${EndIf}
  ${If} $Failed != ""
    Call FailInstall
  ${EndIf}
  SetDetailsPrint none
  !insertmacro TevrokAllFiles TevrokDropKept
  SetDetailsPrint both
  ; The other edition's folders, emptied above, go too (the installed edition's hold its files).
  !insertmacro TevrokFolders_all TevrokRemoveFolder
  Call ReleaseLock

  SetOutPath "$INSTDIR"
  CreateDirectory "$SMPROGRAMS\Tevrok"
  ; Started in its folder (起始位置), which the program's relative files (log/, the update)
  ; rely on.
  CreateShortcut "$SMPROGRAMS\Tevrok\Tevrok.lnk" "$INSTDIR\Tevrok.exe" "" "$INSTDIR\Tevrok.exe" 0
  ${If} $AllUsers == 1
    StrCpy $0 ' /AllUsers'
    StrCpy $1 '/AllUsers'
  ${Else}
    StrCpy $0 ''
    StrCpy $1 ''
  ${EndIf}
  CreateShortcut "$SMPROGRAMS\Tevrok\卸载 Tevrok.lnk" "$INSTDIR\uninstall.exe" "$1" "$INSTDIR\uninstall.exe" 0

  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "Tevrok"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tevrok.exe,0"
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"$0'
  ; Run in place (_?=), the uninstaller's exit status is its own: started without it, it copies
  ; itself away and its first copy ends at once with 0.
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S$0 _?=$INSTDIR'
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "Edition" "$Edition"
  ; The Windows the edition was chosen on, for the choice of the next upgrade.
  ${WinVerGetBuild} $1
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "WindowsBuild" "$1"
  ${GetTime} "" "L" $1 $2 $3 $4 $5 $6 $7
  WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallDate" "$3$2$1"
  ${If} $Edition == x64
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB_x64}
  !ifdef EDITION_win7
  ${Else}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB_win7}
  !endif
  ${EndIf}
  !if "${HELP_URL}" != ""
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "HelpLink" "${HELP_URL}"
  !endif
  !if "${ABOUT_URL}" != ""
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "URLInfoAbout" "${ABOUT_URL}"
  !endif
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
  ; The withdrawal's browser control renders pages as Internet Explorer 11 does, instead of
  ; in the oldest mode the control falls back to for a program not named here. On a 64-bit
  ; Windows the 32-bit win7 edition's control reads the machine's value in the registry's 32-bit
  ; view; the other edition's value goes.
  Call RemoveBrowserMode
  ${If} ${RunningX64}
  ${AndIf} $Edition == win7
    SetRegView 32
  ${EndIf}
  WriteRegDWORD SHCTX "${BROWSER_EMULATION_KEY}" "Tevrok.exe" ${BROWSER_EMULATION_IE11}
  Call UseMode

  ${If} $TaskWanted == 1
    Call RegisterTask
  ${ElseIf} $TaskWanted == 0
    Call RemoveTask
  ${EndIf}
SectionEnd

; --- The uninstaller ---

Function un.onInit
  SetErrorLevel 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/AllUsers" $0
  ${If} ${Errors}
    StrCpy $AllUsers 0
  ${Else}
    StrCpy $AllUsers 1
    Call un.IsAdmin
    Pop $0
    ${If} $0 == 0
      ${If} ${Silent}
        SetErrorLevel 2
        Quit
      ${EndIf}
      ExecShell "runas" "$EXEPATH" "/AllUsers _?=$INSTDIR"
      Quit
    ${EndIf}
  ${EndIf}
  Call un.UseMode
FunctionEnd

; A desktop shortcut the program recorded goes only when it still starts this folder's
; Tevrok.exe: one that the user pointed elsewhere, or made by another installation, stays.
Function un.RemoveRecordedShortcut
  Exch $R0 ; the shortcut's path
  ; The program joins the desktop folder and the name with "/", which Delete does not take.
  ${WordReplace} "$R0" "/" "\" "+" $R0
  ${If} ${FileExists} "$R0"
    StrCpy $R1 ""
    ; CLSID_ShellLink, IShellLinkW, then IPersistFile::Load and IShellLinkW::GetPath.
    System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i.r0'
    ${If} $0 = 0
      System::Call '$1->0(g "{0000010B-0000-0000-C000-000000000046}", *p .r2) i.r0'
      ${If} $0 = 0
        System::Call '$2->5(w R0, i 0) i.r0'
        ${If} $0 = 0
          System::Call '$1->3(w .r3, i ${NSIS_MAX_STRLEN}, p 0, i 0) i.r0'
          ${If} $0 = 0
            StrCpy $R1 $3
          ${EndIf}
        ${EndIf}
        System::Call '$2->2()'
      ${EndIf}
      System::Call '$1->2()'
    ${EndIf}
    ; StrCmp ignores case, as Windows' file names do.
    ${If} $R1 == "$INSTDIR\Tevrok.exe"
      Delete "$R0"
      DetailPrint "已删除桌面快捷方式 $R0"
    ${EndIf}
  ${EndIf}
  Pop $R0
FunctionEnd

Function un.RemoveRecordedShortcuts
  ClearErrors
  FileOpen $R2 "$INSTDIR\${SHORTCUT_RECORD}" r
  ${IfNot} ${Errors}
    ; Past the byte-order mark, which FileReadUTF16LE would take for the first line's.
    FileReadWord $R2 $R4
    ${If} $R4 <> 0xFEFF
      FileSeek $R2 0 SET
    ${EndIf}
    ${Do}
      ClearErrors
      FileReadUTF16LE $R2 $R3
      ${If} ${Errors}
        ${Break}
      ${EndIf}
      ${TrimNewLines} "$R3" $R3
      ${If} $R3 != ""
        Push $R3
        Call un.RemoveRecordedShortcut
      ${EndIf}
    ${Loop}
    FileClose $R2
  ${EndIf}
  Delete "$INSTDIR\${SHORTCUT_RECORD}"
FunctionEnd

Section "Uninstall"
  Call un.UseMode
  StrCpy $Failed ""
  StrCpy $Placing ""
  Push "卸载"
  Call un.WaitForClosedProgram

  ; Every file aside first: if one of them cannot go, all come back and nothing is removed.
  !insertmacro TevrokAllFiles un.TevrokKeepAside
  ${If} $Failed != ""
    !insertmacro TevrokAllFiles un.TevrokPutBack
    Call un.ReleaseLock
    MessageBox MB_OK|MB_ICONSTOP "$Failed$\r$\n$\r$\n卸载没有完成，程序文件保持原样。" /SD IDOK
    SetErrorLevel 3
    Abort
  ${EndIf}
  !insertmacro TevrokAllFiles un.TevrokDropKept
  !insertmacro TevrokFolders_all TevrokRemoveFolder
  ; What the online update leaves beside the program.
  Delete "$INSTDIR\tevrok.old"
  Delete "$INSTDIR\run.cmd"
  Delete "$INSTDIR\TEVROK.NEW"
  Call un.RemoveRecordedShortcuts
  ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "ScheduledTask"
  ${If} $0 != ""
    DetailPrint "正在删除每日上报任务“$0”"
    nsExec::ExecToLog '"$SYSDIR\schtasks.exe" /Delete /TN "$0" /F'
    Pop $1
  ${EndIf}
  Delete "$INSTDIR\${TASK_FILE}"
  Call un.ReleaseLock

  Delete "$SMPROGRAMS\Tevrok\Tevrok.lnk"
  Delete "$SMPROGRAMS\Tevrok\卸载 Tevrok.lnk"
  RMDir "$SMPROGRAMS\Tevrok"
  Call un.RemoveBrowserMode
  DeleteRegKey SHCTX "${UNINSTALL_KEY}"

  ; Run in place (_?=), this uninstaller cannot delete itself: it moves out of the folder into
  ; the temporary folder, which Windows empties, or else goes at the next restart (which needs
  ; administrator rights).
  ${If} $EXEDIR == $INSTDIR
    System::Call 'kernel32::GetTickCount() i.r0'
    ClearErrors
    Rename "$EXEPATH" "$TEMP\tevrok-uninstall-$0.exe"
    ${If} ${Errors}
      Delete /REBOOTOK "$EXEPATH"
    ${EndIf}
  ${EndIf}
  ; Not /r: a folder that still holds the utility's files stays.
  RMDir "$INSTDIR"
SectionEnd
