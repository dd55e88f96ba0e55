; The installer of Miravolt and its uninstaller. The updater runs this installer with no
; parameters, waits for it to end and then starts the client from the directory that the
; uninstall entry's "UninstallString" names, so the installer asks nothing and closes itself.
;
; An installation may be ended at any moment (power, a killed process). Every file is first
; extracted to a staging folder inside the install folder and only then moved into place, one
; replacing move each, so a program file is always whole: the old one or the new one. The
; uninstall entry and then the version file are written last: the version file names the new
; version only once every file of it is in place. A run that was ended leaves the staging folder
; behind; the next run of an installer (or the uninstaller) removes it and starts afresh from
; its own files.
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
; Where the files of a run wait until they are all extracted; on the install folder's volume,
; so that moving them out is a rename.
!define STAGING "install.tmp"
; The new version file waits beside its final name: the staging folder is gone before it is
; moved into place, so a finished installation leaves nothing behind.
!define STAGED_VERSION_FILE "${VERSION_FILE}.tmp"
; MoveFileExW flags: MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH.
!define MOVE_REPLACE 9
!define MOVE_NEW 8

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

; Moves the staged file $INSTDIR\${STAGING}\NAME over $INSTDIR\NAME in one step; the error flag
; is set when it could not be moved.
!macro MoveIntoPlace name
  ClearErrors
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${STAGING}\${name}", w "$INSTDIR\${name}", \
                                      i ${MOVE_REPLACE}) i .r0'
  IntCmp $0 0 0 +2 +2
  SetErrors
!macroend

; Moves every file under $INSTDIR\${STAGING}\REL (REL on the stack: "" or a folder path ending
; in a backslash) to the same place under $INSTDIR, creating the folders it needs. A file that
; cannot be moved stays where it is; the rest go on.
Function MoveStagedTree
  Exch $1
  Push $2
  Push $3
  Push $0
  CreateDirectory "$INSTDIR\$1"
  FindFirst $2 $3 "$INSTDIR\${STAGING}\$1*"
  next:
    StrCmp $3 "" done
    StrCmp $3 "." skip
    StrCmp $3 ".." skip
    IfFileExists "$INSTDIR\${STAGING}\$1$3\*.*" 0 file
      Push "$1$3\"
      Call MoveStagedTree
      Goto skip
    file:
      !insertmacro MoveIntoPlace "$1$3"
    skip:
    FindNext $2 $3
    Goto next
  done:
  FindClose $2
  Pop $0
  Pop $3
  Pop $2
  Pop $1
FunctionEnd

Section "Miravolt"
  SetOutPath "$INSTDIR"
  ; What an earlier run left half done is not used: this run's own files are extracted afresh.
  RMDir /r "$INSTDIR\${STAGING}"
  Delete "$INSTDIR\${STAGED_VERSION_FILE}"
  ; An updater left aside by an earlier run that ended before its new one was in place.
  IfFileExists "$INSTDIR\update.exe" +2
  Rename "$INSTDIR\update.old" "$INSTDIR\update.exe"

  SetOutPath "$INSTDIR\${STAGING}"
  File "${PROGRAMS}/miravolt.exe"
  File "${PROGRAMS}/update.exe"
  WriteUninstaller "$INSTDIR\${STAGING}\${UNINSTALLER}"
  SetOutPath "$INSTDIR\${STAGING}\res"
  File /r "${PAGES}/*"
  SetOutPath "$INSTDIR"
  WriteINIStr "$INSTDIR\${STAGED_VERSION_FILE}" "Update" "AppVersion" "${VERSION}"
  FlushINI "$INSTDIR\${STAGED_VERSION_FILE}"

  ; The client goes first: should it have been started meanwhile, nothing has changed yet.
  Call WaitForClient
  !insertmacro MoveIntoPlace "${CLIENT}"
  IfErrors 0 client_moved
    RMDir /r "$INSTDIR\${STAGING}"
    Delete "$INSTDIR\${STAGED_VERSION_FILE}"
    SetErrorLevel ${EXIT_CLIENT_LOCKED}
    Quit
  client_moved:

  ; The updater that started this installer waits for it from this folder: its file can be
  ; renamed but not replaced while it runs, so only then is it moved aside, and the new one
  ; follows at once. The one moved aside goes at the next install or uninstall; should even
  ; that fail, the installed updater stays rather than a question being asked.
  !insertmacro MoveIntoPlace "update.exe"
  IfErrors 0 updater_moved
    Delete "$INSTDIR\update.old"
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\update.exe", w "$INSTDIR\update.old", \
                                        i ${MOVE_REPLACE}) i .r0'
    IntCmp $0 0 updater_moved
    System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${STAGING}\update.exe", \
                                        w "$INSTDIR\update.exe", i ${MOVE_NEW}) i .r0'
    IntCmp $0 0 0 updater_moved updater_moved
    Rename "$INSTDIR\update.old" "$INSTDIR\update.exe"
  updater_moved:
  !insertmacro MoveIntoPlace "${UNINSTALLER}"
  Push "res\"
  Call MoveStagedTree

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\${CLIENT}" "" "$INSTDIR\${CLIENT}" 0

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  ; The installer's own file name, never its path: the client takes the channel from the text
  ; after the first "_", and a folder name may hold one.
  WriteRegStr HKLM "${UNINSTALL_KEY}" "SourceID" "$EXEFILE"
  ; Quoted, as a command line: a path with spaces is one program, never "C:\Program.exe".
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${CLIENT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  SectionGetSize 0 $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1

  ; Last: the updater reads the installed version here first, and an update that ended before
  ; this line is offered again.
  RMDir /r "$INSTDIR\${STAGING}"
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\${STAGED_VERSION_FILE}", \
                                      w "$INSTDIR\${VERSION_FILE}", i ${MOVE_REPLACE}) i .r0'
  Delete "$INSTDIR\update.old"
SectionEnd

Function un.onInit
  !insertmacro SelectViews
  Call un.WaitForClient
FunctionEnd

; Removes what the installer put there and nothing else: whatever else lies in the program
; folder (user data) keeps the folder. The entry and the uninstaller go last, so an uninstall
; that was ended can be run again to its end, and a later install finds nothing in its way.
Section "Uninstall"
  RMDir /r "$INSTDIR\${STAGING}"
  Delete "$INSTDIR\${STAGED_VERSION_FILE}"
  Delete "$INSTDIR\${VERSION_FILE}"
  Delete "$INSTDIR\${CLIENT}"
  Delete "$INSTDIR\update.exe"
  Delete "$INSTDIR\update.old"
  RMDir /r "$INSTDIR\res"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  Delete "$INSTDIR\${UNINSTALLER}"
  RMDir "$INSTDIR"
SectionEnd
