; A program of the installer's tests that runs a command line exactly as it is written in a
; file (UTF-16 with a byte-order mark), as cmd.exe or an IT tool would pass it: Wine quotes every
; argument with a blank in it, and the installer takes /D= only unquoted. It ends with the
; command's exit status.
;   command-line.exe /file=FILE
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
  FileOpen $1 $0 r
  FileReadWord $1 $2 ; the byte-order mark
  FileReadUTF16LE $1 $3 ${NSIS_MAX_STRLEN}
  FileClose $1
  ExecWait $3 $4
  SetErrorLevel $4
SectionEnd
