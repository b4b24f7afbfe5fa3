; The Windows installer of the pedal programs: Tunedeck, Flashwell, pedalctl
; and sfutool into Program Files, Start-menu entries for the two windows,
; Flashwell's path where Tunedeck looks for it, and an uninstaller that
; leaves nothing behind.
;
; makensis -DBIN=<folder with the four programs> -DOUT=<Setup.exe> -DVERSION=x.y.z QuorvaneZorada.nsi

Unicode true
!include "MUI2.nsh"
!include "x64.nsh"

Name "Quorvane Zorada"
OutFile "${OUT}"
InstallDir "$PROGRAMFILES64\Quorvane Zorada"
InstallDirRegKey HKLM "Software\Quorvane Zorada\Install" "Folder"
RequestExecutionLevel admin
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Quorvane Zorada"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "Quorvane Zorada"
VIAddVersionKey "FileDescription" "Quorvane Zorada pedal programs"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorvaneZorada"
; Where Tunedeck finds the updater it starts.
!define UPDATER_KEY "SOFTWARE\Quorvane Zorada\Firmware Updater"

!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Programs"
  SetOutPath "$INSTDIR"
  File "${BIN}\tunedeck.exe"
  File "${BIN}\flashwell.exe"
  File "${BIN}\pedalctl.exe"
  File "${BIN}\sfutool.exe"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  SetShellVarContext all
  CreateDirectory "$SMPROGRAMS\Quorvane Zorada"
  CreateShortcut "$SMPROGRAMS\Quorvane Zorada\Tunedeck.lnk" "$INSTDIR\tunedeck.exe"
  CreateShortcut "$SMPROGRAMS\Quorvane Zorada\Flashwell.lnk" "$INSTDIR\flashwell.exe"

  WriteRegStr HKCU "${UPDATER_KEY}" "path" "$INSTDIR\flashwell.exe"
  WriteRegStr HKLM "Software\Quorvane Zorada\Install" "Folder" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Quorvane Zorada"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Quorvane Zorada"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\tunedeck.exe"
  Delete "$INSTDIR\flashwell.exe"
  Delete "$INSTDIR\pedalctl.exe"
  Delete "$INSTDIR\sfutool.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"

  SetShellVarContext all
  Delete "$SMPROGRAMS\Quorvane Zorada\Tunedeck.lnk"
  Delete "$SMPROGRAMS\Quorvane Zorada\Flashwell.lnk"
  RMDir "$SMPROGRAMS\Quorvane Zorada"

  ; The updater's path only: the user's own settings stay.
  DeleteRegValue HKCU "${UPDATER_KEY}" "path"
  DeleteRegKey /ifempty HKCU "${UPDATER_KEY}"
  DeleteRegKey HKLM "Software\Quorvane Zorada\Install"
  DeleteRegKey /ifempty HKLM "Software\Quorvane Zorada"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
