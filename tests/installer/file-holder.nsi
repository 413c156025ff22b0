; A program of the installer's tests that holds a file open as another program would: shared
; for reading only, so that the file can be neither renamed, nor deleted, nor written while it
; runs. It writes STOP.ready once it holds the file and ends when the file STOP appears.
;   file-holder.exe /file=FILE /stop=STOP
Unicode true
Target x86-unicode
RequestExecutionLevel user
SilentInstall silent
OutFile "${OUTFILE}"
!include FileFunc.nsh
!include LogicLib.nsh

Section
  ${GetParameters} $R0
  ${GetOptions} $R0 "/file=" $0
  ${GetOptions} $R0 "/stop=" $1
  ; GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING
  System::Call 'kernel32::CreateFileW(w r0, i 0x80000000, i 1, p 0, i 3, i 0, p 0) p.r2 ?e'
  Pop $3
  FileOpen $4 "$1.ready" w
  FileWrite $4 "$2 $3"
  FileClose $4
  ${DoUntil} ${FileExists} "$1"
    Sleep 100
  ${Loop}
  System::Call 'kernel32::CloseHandle(p r2)'
SectionEnd
