; Per-user installer of Rivanome: no administrator rights, installed into %LOCALAPPDATA%\Programs\Rivanome
; so that Rivanome.ini beside the program stays writable. Built by scripts/windows-package.sh:
;   makensis -DVERSION=x.y.z -DSTAGE=<folder with the files> -DLAUNCHER=<Uninstall.exe> -DICON=<.ico> \
;            -DOUTFILE=<setup.exe> rivanome.nsi
; The uninstaller proper is uninstall.dat; Uninstall.exe (LAUNCHER, src/gui_win32) runs it from a temporary
; copy and waits for it, so that "Uninstall.exe /S" exits with the uninstall's status: NSIS's own copy-and-
; relaunch returns 0 before the copy has done anything.
; A 64-bit installer for the 64-bit programs (it also runs where only 64-bit Wine is installed).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"

!define PRODUCT "Rivanome"
!define COMPANY "Lumetra"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Rivanome"
!define RUN_ONCE_KEY "Software\Microsoft\Windows\CurrentVersion\RunOnce"
; The window's class: while a window of it exists, the program is running.
!define WINDOW_CLASS "TFormRivanome"
; Explorer's context-menu entry, for this user only: on folders, and on .xml and .p7m files whatever
; program opens them (SystemFileAssociations leaves the files' own associations alone).
!define VERB_TEXT "Rinomina fatture con Rivanome"
!define CLASSES "Software\Classes"
!define VERB_DIRECTORY "${CLASSES}\Directory\shell\Rivanome"
!define VERB_XML "${CLASSES}\SystemFileAssociations\.xml\shell\Rivanome"
!define VERB_P7M "${CLASSES}\SystemFileAssociations\.p7m\shell\Rivanome"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1040 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1040 "CompanyName" "${COMPANY}"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di ${PRODUCT}"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "LegalCopyright" "© 2026 ${COMPANY}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\rivanome.exe"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"
!insertmacro MUI_LANGUAGE "English"

; A running window holds its files: replacing or removing them would fail half-way. Asks to close it
; first; a silent run, which cannot ask, gives up (exit status 2). In a section, giving up aborts the
; section: nothing more is removed and the last page says the uninstall was not completed.
!macro CHECK_NOT_RUNNING prefix
Function ${prefix}CheckNotRunning
    retry:
    FindWindow $0 "${WINDOW_CLASS}"
    StrCmp $0 0 done
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION \
        "${PRODUCT} è aperto. Chiudere il programma e premere Riprova." /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
    done:
FunctionEnd
!macroend
!insertmacro CHECK_NOT_RUNNING ""
!insertmacro CHECK_NOT_RUNNING "un."

Function .onInit
    Call CheckNotRunning
FunctionEnd

Function un.onInit
    Call un.CheckNotRunning
FunctionEnd

!macro WRITE_VERB key
    WriteRegStr HKCU "${key}" "" "${VERB_TEXT}"
    WriteRegStr HKCU "${key}" "Icon" '"$INSTDIR\rivanome.exe",0'
    WriteRegStr HKCU "${key}\command" "" '"$INSTDIR\rivanome.exe" "%1"'
!macroend

; Removes the entry and the parents it may have created, each only while nothing else is in it.
!macro DELETE_VERB key parent grandparent
    DeleteRegKey HKCU "${key}"
    DeleteRegKey /ifempty HKCU "${parent}"
    DeleteRegKey /ifempty HKCU "${grandparent}"
!macroend

Section "Rivanome"
    SetShellVarContext current
    SetOutPath "$INSTDIR"
    File "${STAGE}\rivanome.exe"
    File "${STAGE}\rivanome-cli.exe"
    File "${STAGE}\LEGGIMI.txt"
    File "${STAGE}\NOTICES.txt"
    File "${STAGE}\LICENSE-mingw-w64.txt"
    ; The developer README of earlier versions.
    Delete "$INSTDIR\README.md"
    File "/oname=Uninstall.exe" "${LAUNCHER}"
    WriteUninstaller "$INSTDIR\uninstall.dat"
    CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\rivanome.exe"

    !insertmacro WRITE_VERB "${VERB_DIRECTORY}"
    !insertmacro WRITE_VERB "${VERB_XML}"
    !insertmacro WRITE_VERB "${VERB_P7M}"
    ; Explorer reads the new verbs at once.
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${COMPANY}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\rivanome.exe"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ; In KB, as "Apps" shows it.
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; The files the uninstall could not remove, one a line, for the message that names them.
Var Left

; Deletes a file and notes it in $Left when it is still there: the file system says, not the call.
!macro REMOVE file
    Delete "${file}"
    IfFileExists "${file}" 0 +2
    StrCpy $Left "$Left$\r$\n${file}"
!macroend

Section "Uninstall"
    SetShellVarContext current
    ; The window may have been started again since the first check (before "Disinstalla"): it would keep
    ; rivanome.exe and write Rivanome.ini when it closes. Checked again now, as the files go.
    Call un.CheckNotRunning
    StrCpy $Left ""
    !insertmacro REMOVE "$INSTDIR\rivanome.exe"
    !insertmacro REMOVE "$INSTDIR\rivanome-cli.exe"
    !insertmacro REMOVE "$INSTDIR\LEGGIMI.txt"
    !insertmacro REMOVE "$INSTDIR\NOTICES.txt"
    !insertmacro REMOVE "$INSTDIR\LICENSE-mingw-w64.txt"
    !insertmacro REMOVE "$INSTDIR\Rivanome.ini"
    StrCmp $Left "" removed
    ; Never a success with files left: the uninstaller, its entry and Explorer's verbs stay, so that it can
    ; be run again once the files are free; a silent uninstall exits with status 2.
    DetailPrint "Non rimossi:$Left"
    MessageBox MB_OK|MB_ICONEXCLAMATION "Non è stato possibile rimuovere:$Left$\r$\n$\r$\n\
        Chiudere ${PRODUCT} (o riavviare Windows) e disinstallare di nuovo." /SD IDOK
    SetErrorLevel 2
    Abort "La disinstallazione non è stata completata."
    removed:
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    ; This uninstaller runs from a copy: its file here is free.
    Delete "$INSTDIR\uninstall.dat"
    ; Uninstall.exe is running while it waits for this uninstall, and a running program's file cannot be
    ; deleted; it can be moved, on the same drive: into the temporary folder this copy runs from.
    Delete "$INSTDIR\Uninstall.exe"
    IfFileExists "$INSTDIR\Uninstall.exe" 0 +2
    Rename "$INSTDIR\Uninstall.exe" "$EXEDIR\Uninstall.exe"
    IfFileExists "$INSTDIR\Uninstall.exe" 0 launcher_gone
    ; Another drive (an install folder outside the user's profile): removed at the user's next sign-in, and
    ; said so, with the status Windows' installers give for "done, completed at the next start" (3010).
    WriteRegStr HKCU "${RUN_ONCE_KEY}" "${PRODUCT}" \
        '"$SYSDIR\cmd.exe" /d /c del /f /q "$INSTDIR\Uninstall.exe" & rmdir "$INSTDIR"'
    DetailPrint "Uninstall.exe sarà rimosso al prossimo accesso a Windows."
    MessageBox MB_OK|MB_ICONINFORMATION "$INSTDIR\Uninstall.exe è in uso e sarà rimosso al prossimo accesso a \
        Windows." /SD IDOK
    SetErrorLevel 3010
    launcher_gone:
    ; Only when empty: a folder the user chose may hold files of their own.
    RMDir "$INSTDIR"
    !insertmacro DELETE_VERB "${VERB_DIRECTORY}" "${CLASSES}\Directory\shell" "${CLASSES}\Directory"
    !insertmacro DELETE_VERB "${VERB_XML}" "${CLASSES}\SystemFileAssociations\.xml\shell" \
        "${CLASSES}\SystemFileAssociations\.xml"
    !insertmacro DELETE_VERB "${VERB_P7M}" "${CLASSES}\SystemFileAssociations\.p7m\shell" \
        "${CLASSES}\SystemFileAssociations\.p7m"
    DeleteRegKey /ifempty HKCU "${CLASSES}\SystemFileAssociations"
    System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
