; The Windows installer of Tevrok, made by scripts/build-windows with makensis from the
; distributable folder. It installs for the current user into a folder the user can write
; (the program writes tumbel.ini and log/ there and replaces Tevrok.exe on update), adds a
; Start-menu entry and an uninstaller. The uninstaller removes exactly the files the installer
; put there and leaves what the program and the utility made: tumbel.ini, log/, databases,
; exports; the folder itself goes only when nothing else is left in it.
;
; Defines given by the build: VERSION, OUTFILE, FILES (an include with the macros
; TevrokInstallFiles and TevrokRemoveFiles, made from the folder's file list).
; A 64-bit installer for the 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
!include MUI2.nsh
!include "${FILES}"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tevrok"

Name "Tevrok ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tevrok"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel user
SetCompressor /SOLID lzma

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "SimpChinese"

Section
  SetShellVarContext current
  !insertmacro TevrokInstallFiles
  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Tevrok"
  CreateShortcut "$SMPROGRAMS\Tevrok\Tevrok.lnk" "$INSTDIR\Tevrok.exe" "" "$INSTDIR\Tevrok.exe" 0
  CreateShortcut "$SMPROGRAMS\Tevrok\卸载 Tevrok.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tevrok"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tevrok.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  !insertmacro TevrokRemoveFiles
  Delete "$INSTDIR\uninstall.exe"
  ; Not /r: a folder that still holds the utility's files stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tevrok\Tevrok.lnk"
  Delete "$SMPROGRAMS\Tevrok\卸载 Tevrok.lnk"
  RMDir "$SMPROGRAMS\Tevrok"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
