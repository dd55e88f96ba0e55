; The installer of Miravolt and its uninstaller. The updater runs this installer with no
; parameters, waits for it to end and then starts the client from the directory that the
; uninstall entry's "UninstallString" names, so the installer asks nothing, closes itself and
; keeps that value an unquoted path.
;
; makensis defines (all required):
;   VERSION   the build's version, e.g. 1.2.3
;   ARCH      x86 (the deliverable: 32-bit programs, 32-bit registry view) or amd64
;   PROGRAMS  folder holding miravolt.exe and update.exe of that architecture
;   PAGES     the res folder shipped beside the client
;   OUTFILE   path of the installer to write

!ifndef VERSION | ARCH | PROGRAMS | PAGES | OUTFILE
  !error "define VERSION, ARCH, PROGRAMS, PAGES and OUTFILE"
!endif

Unicode true
Target ${ARCH}-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!define PRODUCT "Miravolt"
!define CLIENT "miravolt.exe"
!define UNINSTALLER "uninstall.exe"
; The file name the pages pass to the updater as its version file.
!define VERSION_FILE "version.ini"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
; How long the client may take to end after the updater asked it to close: 20 looks of 250 ms.
!define LOCK_LOOKS 20
!define LOCK_PAUSE_MS 250
; Exit code when the client's program file stays in use.
!define EXIT_CLIENT_LOCKED 3

Name "${PRODUCT}"
OutFile "${OUTFILE}"
; SIGN_SCRIPT (optional): the code-signing script; it signs the uninstaller before it is packed
; and the installer once written, and a failed signing fails the build.
!ifdef SIGN_SCRIPT
  !uninstfinalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
  !finalize 'bash "${SIGN_SCRIPT}" "%1"' = 0
!endif
Caption "${PRODUCT} ${VERSION}"
BrandingText "${PRODUCT} ${VERSION}"
!if ${ARCH} == amd64
  InstallDir "$PROGRAMFILES64\${PRODUCT}"
!else
  InstallDir "$PROGRAMFILES32\${PRODUCT}"
!endif
; An update goes where the installed copy is, unless /D= names another folder. Read in the
; installer's own registry view, the one the entry is written in.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"

; Progress only: no question, no page to confirm, and the window closes itself when done.
ShowInstDetails nevershow
ShowUninstDetails nevershow
AutoCloseWindow true
Page instfiles
UninstPage instfiles

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} Setup"
VIAddVersionKey /LANG=0 "LegalCopyright" "${PRODUCT}"

!macro SelectViews
  ; The client reads its uninstall entry in the registry view of its own architecture.
  !if ${ARCH} == amd64
    SetRegView 64
  !else
    SetRegView 32
  !endif
  SetShellVarContext all
!macroend

; Waits until the client's program file can be written, which a running client prevents;
; quits with EXIT_CLIENT_LOCKED when it stays in use. Nothing is closed here: the updater has
; already asked the client to close, and the page decides.
!macro WaitForClientFunction un
  Function ${un}WaitForClient
    StrCpy $R0 0
    wait:
      IfFileExists "$INSTDIR\${CLIENT}" 0 free
      ClearErrors
      FileOpen $R1 "$INSTDIR\${CLIENT}" a
      IfErrors 0 opened
      IntOp $R0 $R0 + 1
      IntCmp $R0 ${LOCK_LOOKS} locked
      Sleep ${LOCK_PAUSE_MS}
      Goto wait
    locked:
      SetErrorLevel ${EXIT_CLIENT_LOCKED}
      Quit
    opened:
      FileClose $R1
    free:
  FunctionEnd
!macroend
!insertmacro WaitForClientFunction ""
!insertmacro WaitForClientFunction "un."

Function .onInit
  !insertmacro SelectViews
  Call WaitForClient
FunctionEnd

Section "Miravolt"
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}/miravolt.exe"
  ; The updater that started this installer waits for it from this folder: its file can be
  ; renamed but not replaced while it runs. The renamed one goes at the next install or
  ; uninstall; should even the rename fail, the installed updater stays rather than a question
  ; being asked.
  Delete "$INSTDIR\update.old"
  Rename "$INSTDIR\update.exe" "$INSTDIR\update.old"
  SetOverwrite try
  File "${PROGRAMS}/update.exe"
  SetOverwrite on
  Delete "$INSTDIR\update.old"
  SetOutPath "$INSTDIR\res"
  File /r "${PAGES}/*"
  SetOutPath "$INSTDIR"
  WriteINIStr "$INSTDIR\${VERSION_FILE}" "Update" "AppVersion" "${VERSION}"
  WriteUninstaller "$INSTDIR\${UNINSTALLER}"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${CLIENT}" "" "$INSTDIR\${CLIENT}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  ; The installer's own file name, never its path: the client takes the channel from the text
  ; after the first "_", and a folder name may hold one.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SourceID" "$EXEFILE"
  ; Unquoted: the updater takes the install directory as the text before the last backslash.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" "$INSTDIR\${UNINSTALLER}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${CLIENT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Function un.onInit
  !insertmacro SelectViews
  Call un.WaitForClient
FunctionEnd

; Removes what the installer put there and nothing else: whatever else lies in the program
; folder (user data) keeps the folder.
Section "Uninstall"
  Delete "$INSTDIR\${CLIENT}"
  Delete "$INSTDIR\update.exe"
  Delete "$INSTDIR\update.old"
  Delete "$INSTDIR\${VERSION_FILE}"
  RMDir /r "$INSTDIR\res"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
