; PelmoraSetup.exe: a per-user install of Pelmora without administrator rights.
; Built by CMake (target installer) with:
;   makensis -INPUTCHARSET UTF8 -DVERSION=x.y.z -DEXE=...\Pelmora.exe -DICON=...\logo.ico
;            -DOUT=...\PelmoraSetup.exe pelmora.nsi
; The user's work (%AppData%\KorvidLabels) and files (Documents\Pelmora) belong
; to the user: neither the installer nor the uninstaller touches them.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestDPIAware true

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define PRODUCT "Pelmora"
!define MAKER "Korvid"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Pelmora"
; How long a silent install waits for a running copy to end. The program ends
; on its own 45 s after its last window closes, so this covers a copy whose
; windows were just closed.
!define SILENT_WAIT_SECONDS 90

Name "${PRODUCT}"
Caption "התקנת ${PRODUCT}"
UninstallCaption "הסרת ${PRODUCT}"
OutFile "${OUT}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
BrandingText "${MAKER}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "CompanyName" "${MAKER}"
VIAddVersionKey /LANG=0 "FileDescription" "התקנת ${PRODUCT}"
VIAddVersionKey /LANG=0 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=0 "LegalCopyright" "© ${MAKER}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\Pelmora.exe"
!define MUI_FINISHPAGE_RUN_TEXT "הפעלת ${PRODUCT}"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; The interface is Hebrew, and so are the installer's pages (right to left).
!insertmacro MUI_LANGUAGE "Hebrew"

; Waits until the program file can be written, that is until no copy of it
; runs. Interactive: the user is asked to close Pelmora (retry or cancel).
; Silent: up to SILENT_WAIT_SECONDS. Leaves $0 at 1 when the file is free.
!macro WAIT_FOR_PROGRAM un
Function ${un}waitForProgram
  StrCpy $1 0
  ${Do}
    StrCpy $0 1
    ${IfNot} ${FileExists} "$INSTDIR\Pelmora.exe"
      Return
    ${EndIf}
    ; A running program file cannot be opened for writing.
    ClearErrors
    FileOpen $2 "$INSTDIR\Pelmora.exe" a
    ${IfNot} ${Errors}
      FileClose $2
      Return
    ${EndIf}
    StrCpy $0 0
    ${If} ${Silent}
      ${If} $1 >= ${SILENT_WAIT_SECONDS}
        Return
      ${EndIf}
      IntOp $1 $1 + 1
      Sleep 1000
    ${Else}
      MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION|MB_RIGHT|MB_RTLREADING \
        "${PRODUCT} פתוחה עכשיו. סגרו את חלונות ${PRODUCT}, חכו דקה ולחצו על 'נסה שוב'." \
        IDRETRY +2
      Return
    ${EndIf}
  ${Loop}
FunctionEnd
!macroend
!insertmacro WAIT_FOR_PROGRAM ""
!insertmacro WAIT_FOR_PROGRAM "un."

Section "Pelmora"
  SetOutPath "$INSTDIR"
  ; Nothing is written before the old copy has ended, so a refusal leaves the
  ; old version whole.
  Call waitForProgram
  ${If} $0 != 1
    SetErrorLevel 2
    Abort "${PRODUCT} עדיין פתוחה, ולכן ההתקנה לא הושלמה. הגרסה הקודמת נשארה כמו שהייתה."
  ${EndIf}
  ; The new program is written beside the old one and then put in its place
  ; in one step (MoveFileEx replaces the name atomically), so a failure half
  ; way leaves either the old file or the new one, never a mix.
  File "/oname=$INSTDIR\Pelmora.exe.new" "${EXE}"
  System::Call 'kernel32::MoveFileExW(w "$INSTDIR\Pelmora.exe.new", w "$INSTDIR\Pelmora.exe", i 9) i .r0'
  ${If} $0 == 0
    Delete "$INSTDIR\Pelmora.exe.new"
    SetErrorLevel 2
    Abort "לא ניתן היה להחליף את ${PRODUCT}. הגרסה הקודמת נשארה כמו שהייתה."
  ${EndIf}
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\Pelmora.exe" "" "$INSTDIR\Pelmora.exe" 0
  CreateShortCut "$DESKTOP\${PRODUCT}.lnk" "$INSTDIR\Pelmora.exe" "" "$INSTDIR\Pelmora.exe" 0

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${MAKER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Pelmora.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section "Uninstall"
  Call un.waitForProgram
  ${If} $0 != 1
    SetErrorLevel 2
    Abort "${PRODUCT} עדיין פתוחה, ולכן ההסרה לא הושלמה."
  ${EndIf}
  Delete "$INSTDIR\Pelmora.exe"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  Delete "$DESKTOP\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
