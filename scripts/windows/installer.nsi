; Installer of the Windows build, made by scripts/build-windows.sh with NSIS:
;   makensis -DVERSION=1.0 -DBIN_DIR=build-windows/bin -DOUT_FILE=Tarvil-Setup-1.0.exe
; The program keeps its data file beside itself, so it is installed for the user into a
; folder the user can write, without administrator rights. An upgrade replaces the
; program and its pictures but never the data file or the library documents; the
; uninstaller asks before it removes them (silently it keeps them, unless it is run with
; /REMOVEDATA, which answers yes for scripts and tests).
; A 64-bit installer for the 64-bit program: it also runs where only 64-bit Windows
; programs can (Wine without its 32-bit part).
Target amd64-unicode
!include "MUI2.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION is not defined"
!endif

!define PRODUCT "Тарвил"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarvil"

Name "${PRODUCT}"
OutFile "${OUT_FILE}"
RequestExecutionLevel user
InstallDir "$LOCALAPPDATA\Programs\Tarvil"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
SetCompressor /SOLID lzma

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1049 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileDescription" "Установка программы ${PRODUCT}"
VIAddVersionKey /LANG=1049 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1049 "LegalCopyright" "© 2026 ${PRODUCT}"

!define MUI_ICON "${BIN_DIR}\..\generated\icons\tarvil.ico"
!define MUI_UNICON "${BIN_DIR}\..\generated\icons\tarvil.ico"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarvil.exe"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

Section "Program"
  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${BIN_DIR}\tarvil.exe"
  File "${BIN_DIR}\tarvil-data.exe"
  SetOutPath "$INSTDIR\files"
  File /r "${BIN_DIR}\files\*.*"

  ; The user's data: placed only where there is none yet.
  SetOverwrite off
  SetOutPath "$INSTDIR"
  File "${BIN_DIR}\datax.dat"
  CreateDirectory "$INSTDIR\db_files"
  SetOutPath "$INSTDIR\db_files"
  File /nonfatal /r "${BIN_DIR}\db_files\*.*"
  SetOverwrite on

  SetOutPath "$INSTDIR"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\${PRODUCT}"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk" "$INSTDIR\tarvil.exe"
  CreateShortcut "$SMPROGRAMS\${PRODUCT}\Удалить ${PRODUCT}.lnk" "$INSTDIR\uninstall.exe"
  CreateShortcut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\tarvil.exe"

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarvil.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tarvil.exe"
  Delete "$INSTDIR\tarvil-data.exe"
  RMDir /r "$INSTDIR\files"
  Delete "$SMPROGRAMS\${PRODUCT}\${PRODUCT}.lnk"
  Delete "$SMPROGRAMS\${PRODUCT}\Удалить ${PRODUCT}.lnk"
  RMDir "$SMPROGRAMS\${PRODUCT}"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"

  ; The data file and the library documents hold the user's work.
  ${un.GetParameters} $R0
  ClearErrors
  ${un.GetOptions} $R0 "/REMOVEDATA" $R1
  IfErrors 0 remove_data
  MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 \
    "Удалить также данные программы (файл datax.dat с вопросами, журналом и операторами и документы библиотеки в папке db_files)?" \
    /SD IDNO IDNO keep_data
remove_data:
  Delete "$INSTDIR\datax.dat"
  RMDir /r "$INSTDIR\db_files"
keep_data:
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
SectionEnd
