; The installer of Quillonde's plug-in: copies vis_zarn.dll into the
; player's Plugins folder, can make it the player's visualization, and
; writes an uninstaller with its entry in the list of installed programs.
;
;   makensis -DZARN_DLL=path/to/vis_zarn.dll -DZARN_OUTFILE=setup.exe zarn.nsi
;
; The version shown and recorded is the DLL's own VERSIONINFO.
;
; Exit codes besides NSIS's own (0 done, 1 cancelled by the user, 2 stopped
; by an error): 3 no folder with winamp.exe (silent), 4 the player is
; running (silent). Command line: /S, /D=folder (the player's folder, last),
; /NOVIS (leave the player's visualization as it is).

!ifndef ZARN_DLL | ZARN_OUTFILE
  !error "define ZARN_DLL and ZARN_OUTFILE"
!endif

Unicode false ; bytes of winamp.ini pass through FileRead/FileWrite unchanged
SetCompressor /SOLID lzma
RequestExecutionLevel admin
ManifestSupportedOS all

!getdllversion "${ZARN_DLL}" ZARN_V_
!if ${ZARN_V_4} == 0
  !define ZARN_VERSION "${ZARN_V_1}.${ZARN_V_2}.${ZARN_V_3}"
!else
  !define ZARN_VERSION "${ZARN_V_1}.${ZARN_V_2}.${ZARN_V_3}.${ZARN_V_4}"
!endif

!define ZARN_UNINST_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\vis_zarn"
!define ZARN_UNINSTALLER "vis_zarn_uninstall.exe"
!define ZARN_PLAYER_CLASS "Winamp v1.x"
!define ZARN_EXIT_NO_PLAYER 3
!define ZARN_EXIT_PLAYER_RUNNING 4

Name "Zarn ${ZARN_VERSION}"
OutFile "${ZARN_OUTFILE}"
InstallDir ""
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${ZARN_V_1}.${ZARN_V_2}.${ZARN_V_3}.${ZARN_V_4}"
VIFileVersion "${ZARN_V_1}.${ZARN_V_2}.${ZARN_V_3}.${ZARN_V_4}"
VIAddVersionKey "ProductName" "Zarn Plug-in"
VIAddVersionKey "CompanyName" "Quillonde"
VIAddVersionKey "FileDescription" "Zarn ${ZARN_VERSION} Setup"
VIAddVersionKey "FileVersion" "${ZARN_VERSION}"
VIAddVersionKey "ProductVersion" "${ZARN_VERSION}"
VIAddVersionKey "LegalCopyright" "(C) 2026 Quillonde"

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Sections.nsh
!include winamp_ini.nsh

!insertmacro ZarnIniFunctions ""
!insertmacro ZarnIniFunctions "un."

Var DirText       ; the directory page's text, by whether the folder was found
Var FinishTitle   ; the finish page's title and text, by what was done
Var FinishText
Var KeptVersion   ; the version of a vis_zarn.dll that was kept, or ""
Var VisSet        ; 1 when the visualization setting was made

!define MUI_ICON "${NSISDIR}\Contrib\Graphics\Icons\modern-install.ico"
!define MUI_UNICON "${NSISDIR}\Contrib\Graphics\Icons\modern-uninstall.ico"
!define MUI_COMPONENTSPAGE_NODESC
!define MUI_ABORTWARNING
!define MUI_ABORTWARNING_TEXT "Quit Zarn Setup? Nothing has been changed yet."

!define MUI_WELCOMEPAGE_TEXT "Setup installs Quillonde's plug-in, the visualization plug-in vis_zarn.dll, into Winamp's Plugins folder.$\r$\n$\r$\nIf Winamp is running, Setup asks you to close it before it changes any file.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME

!define MUI_COMPONENTSPAGE_TEXT_TOP "The plug-in is always installed. Setup can also make it the visualization Winamp starts (in Winamp's winamp.ini); if it still is when you uninstall, the uninstaller puts the previous one back. $_CLICK"
!insertmacro MUI_PAGE_COMPONENTS

!define MUI_PAGE_HEADER_TEXT "Choose Winamp's Folder"
!define MUI_PAGE_HEADER_SUBTEXT "Choose the folder where Winamp is installed."
!define MUI_DIRECTORYPAGE_TEXT_TOP "$DirText"
!define MUI_DIRECTORYPAGE_TEXT_DESTINATION "Winamp's folder (the one that holds winamp.exe)"
!insertmacro MUI_PAGE_DIRECTORY

!define MUI_FINISHPAGE_NOAUTOCLOSE
!insertmacro MUI_PAGE_INSTFILES

!define MUI_FINISHPAGE_TITLE "$FinishTitle"
!define MUI_FINISHPAGE_TEXT "$FinishText"
!define MUI_FINISHPAGE_NOREBOOTSUPPORT
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Removes vis_zarn.dll and this uninstaller from the Plugins folder below, and the plug-in's entry in the list of installed programs. If Winamp's visualization is still this plug-in, the one from before is put back. $_CLICK"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "English"

; --- Installing ---------------------------------------------------------------

Section "Quillonde's plug-in (vis_zarn.dll)" SEC_PLUGIN
  SectionIn RO
  Call ZarnWaitForPlayerClosed

  ${IfNot} ${FileExists} "$INSTDIR\Plugins\*.*"
    WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "ZarnPluginsFolderAdded" 1
  ${EndIf}
  SetOutPath "$INSTDIR\Plugins"

  ; An older vis_zarn.dll (or one without a version) is replaced; the same
  ; version or a newer one only when the user says so (never when silent).
  StrCpy $KeptVersion ""
  ClearErrors
  GetDLLVersion "$INSTDIR\Plugins\vis_zarn.dll" $R0 $R1
  ${IfNot} ${Errors}
    GetDLLVersionLocal "${ZARN_DLL}" $R2 $R3
    Call ZarnCompareVersions
    ${If} $R4 >= 0
      Call ZarnVersionText
      ${If} $R4 == 0
        StrCpy $R5 "The Plugins folder already holds vis_zarn.dll version $R0, the version this Setup installs.$\r$\n$\r$\nReplace it all the same?"
      ${Else}
        StrCpy $R5 "The Plugins folder already holds a newer vis_zarn.dll, version $R0.$\r$\n$\r$\nReplace it with the older version ${ZARN_VERSION} of this Setup?"
      ${EndIf}
      MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON2 $R5 /SD IDNO IDYES +2
      StrCpy $KeptVersion $R0
    ${EndIf}
  ${EndIf}
  ${If} $KeptVersion == ""
    File "/oname=vis_zarn.dll" "${ZARN_DLL}"
  ${Else}
    DetailPrint "Kept vis_zarn.dll version $KeptVersion."
  ${EndIf}

  WriteUninstaller "$INSTDIR\Plugins\${ZARN_UNINSTALLER}"

  ; The entry in the list of installed programs, for the DLL now in place.
  GetDLLVersion "$INSTDIR\Plugins\vis_zarn.dll" $R0 $R1
  Call ZarnVersionText
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "DisplayName" "Zarn visualization plug-in for Winamp"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "DisplayVersion" $R0
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "Publisher" "Quillonde"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "DisplayIcon" "$INSTDIR\Plugins\vis_zarn.dll,0"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "InstallLocation" "$INSTDIR\Plugins"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "UninstallString" '"$INSTDIR\Plugins\${ZARN_UNINSTALLER}"'
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "QuietUninstallString" '"$INSTDIR\Plugins\${ZARN_UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR\Plugins" "/M=vis_zarn*.* /S=0K /G=0" $R0 $R1 $R2
  WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "EstimatedSize" $R0
SectionEnd

Section "Make it Winamp's visualization" SEC_VIS
  Call ZarnFindIni
  Call ZarnParseIni
  ${If} $IniState == "unreadable"
    DetailPrint "Could not read $IniPath as it is: the visualization was not changed."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Setup could not read $IniPath byte for byte, so it did not change Winamp's visualization. Pick Quillonde's plug-in in Winamp's preferences instead." /SD IDOK
    Return
  ${EndIf}

  ; What the uninstaller puts back. A reinstall over this plug-in's own
  ; setting keeps what the first install remembered.
  StrCpy $R0 $CurNameLine
  Call ZarnNamesThisPlugin
  ReadRegStr $R1 HKLM "${ZARN_UNINST_KEY}" "ZarnIniFile"
  ${If} $R0 == 1
  ${AndIf} $R1 == $IniPath
    DetailPrint "Winamp's visualization was this plug-in already; the uninstaller"
    DetailPrint "  still puts back the one from before the first install."
  ${Else}
    WriteRegStr HKLM "${ZARN_UNINST_KEY}" "ZarnIniFile" $IniPath
    WriteRegStr HKLM "${ZARN_UNINST_KEY}" "ZarnPreviousNameLine" $CurNameLine
    WriteRegStr HKLM "${ZARN_UNINST_KEY}" "ZarnPreviousNumLine" $CurNumLine
    ${If} $IniState == "missing"
      WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "ZarnIniAdded" 1
    ${Else}
      WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "ZarnIniAdded" 0
    ${EndIf}
  ${EndIf}

  StrCpy $NewNameLine "visplugin_name=vis_zarn.dll"
  StrCpy $NewNumLine "visplugin_num=0"
  Call ZarnRewriteIni
  ${If} ${Errors}
    DetailPrint "Could not write $IniPath: the visualization was not changed."
    MessageBox MB_OK|MB_ICONEXCLAMATION "Setup could not write $IniPath, so it did not change Winamp's visualization. Pick Quillonde's plug-in in Winamp's preferences instead." /SD IDOK
    Return
  ${EndIf}
  DetailPrint "Winamp's visualization is now Quillonde's plug-in, set in:"
  DetailPrint "  $IniPath"
  StrCpy $VisSet 1
SectionEnd

; What the finish page says, by what was done.
Section "-Finish text"
  StrCpy $FinishTitle "Zarn ${ZARN_VERSION} is installed"
  ${If} $KeptVersion == ""
    StrCpy $FinishText "Quillonde's plug-in is now in $INSTDIR\Plugins."
  ${Else}
    StrCpy $FinishTitle "Zarn $KeptVersion is installed"
    StrCpy $FinishText "The vis_zarn.dll (version $KeptVersion) that was in $INSTDIR\Plugins has been kept."
  ${EndIf}
  ${If} $VisSet == 1
    StrCpy $FinishText "$FinishText$\r$\n$\r$\nIt is Winamp's visualization now: start Winamp and press Ctrl+Shift+K."
  ${Else}
    StrCpy $FinishText "$FinishText$\r$\n$\r$\nTo use it, open Winamp's Preferences (Ctrl+P), Plug-ins, Visualization, and pick Quillonde's plug-in."
  ${EndIf}
  StrCpy $FinishText "$FinishText$\r$\n$\r$\nTo remove it, pick $\"Zarn visualization plug-in for Winamp$\" in the list of installed programs.$\r$\n$\r$\nClick Finish to close Setup."
SectionEnd

; --- Finding the player -----------------------------------------------------

; $R0: a folder; $R1 becomes 1 when winamp.exe is in it, else 0.
Function ZarnIsPlayerFolder
  ${If} $R0 != ""
  ${AndIf} ${FileExists} "$R0\winamp.exe"
    StrCpy $R1 1
  ${Else}
    StrCpy $R1 0
  ${EndIf}
FunctionEnd

; The folder of the command line $R0 (a quoted or a bare program path, maybe
; followed by arguments after a quoted one) in $R0.
Function ZarnFolderOfCommand
  Push $R1
  Push $R2
  StrCpy $R1 $R0 1
  ${If} $R1 == '"'
    StrCpy $R0 $R0 "" 1
    StrCpy $R2 0
    ${Do}
      StrCpy $R1 $R0 1 $R2
      ${If} $R1 == '"'
      ${OrIf} $R1 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $R0 $R0 $R2
  ${EndIf}
  ${GetParent} $R0 $R0
  Pop $R2
  Pop $R1
FunctionEnd

; Where the player's own installer records its folder, in this order: the
; per-user key's default value, its entry in the list of installed programs
; (the uninstaller's folder), then Program Files. $INSTDIR: the first that
; holds winamp.exe, or "".
Function ZarnFindPlayer
  StrCpy $INSTDIR ""
  ReadRegStr $R0 HKCU "Software\Winamp" ""
  Call ZarnIsPlayerFolder
  ${If} $R1 == 1
    StrCpy $INSTDIR $R0
    Return
  ${EndIf}
  ReadRegStr $R0 HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\Winamp" "UninstallString"
  ${If} $R0 != ""
    Call ZarnFolderOfCommand
    Call ZarnIsPlayerFolder
    ${If} $R1 == 1
      StrCpy $INSTDIR $R0
      Return
    ${EndIf}
  ${EndIf}
  StrCpy $R0 "$PROGRAMFILES\Winamp"
  Call ZarnIsPlayerFolder
  ${If} $R1 == 1
    StrCpy $INSTDIR $R0
  ${EndIf}
FunctionEnd

; Where the player keeps winamp.ini, in $IniPath: the folder that inidir in
; its paths.ini names ({26} standing for the user's application data), else
; its own folder where winamp.ini is there, else the user's application data
; where it is there, else (not written yet) its own folder.
Function ZarnFindIni
  ReadINIStr $R0 "$INSTDIR\paths.ini" "Winamp" "inidir"
  ${If} $R0 != ""
    StrCpy $R1 $R0 4
    ${If} $R1 == "{26}"
      StrCpy $R0 $R0 "" 4
      StrCpy $R0 "$APPDATA$R0"
    ${EndIf}
    StrCpy $R1 $R0 "" -1
    ${If} $R1 == "\"
      StrCpy $R0 $R0 -1
    ${EndIf}
    StrCpy $IniPath "$R0\winamp.ini"
  ${ElseIf} ${FileExists} "$INSTDIR\winamp.ini"
    StrCpy $IniPath "$INSTDIR\winamp.ini"
  ${ElseIf} ${FileExists} "$APPDATA\Winamp\winamp.ini"
    StrCpy $IniPath "$APPDATA\Winamp\winamp.ini"
  ${Else}
    StrCpy $IniPath "$INSTDIR\winamp.ini"
  ${EndIf}
FunctionEnd

; $R4: -1, 0 or 1 as the version $R0.$R1 (high and low dwords) is older
; than, the same as or newer than $R2.$R3.
Function ZarnCompareVersions
  IntCmpU $R0 $R2 0 older newer
  IntCmpU $R1 $R3 same older newer
same:
  StrCpy $R4 0
  Return
older:
  StrCpy $R4 -1
  Return
newer:
  StrCpy $R4 1
FunctionEnd

; "major.minor.patch" (".build" too when it is not 0) of the version dwords
; $R0 and $R1, in $R0.
Function ZarnVersionText
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  IntOp $R2 $R0 >>> 16
  IntOp $R3 $R0 & 0xFFFF
  IntOp $R4 $R1 >>> 16
  IntOp $R5 $R1 & 0xFFFF
  StrCpy $R0 "$R2.$R3.$R4"
  ${If} $R5 != 0
    StrCpy $R0 "$R0.$R5"
  ${EndIf}
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd

; Waits for the user to close the player (its main window), or ends before
; anything is changed. Silent: ends at once with its own exit code.
!macro ZarnWaitForPlayerClosed UN
Function ${UN}ZarnWaitForPlayerClosed
  ${Do}
    FindWindow $R0 "${ZARN_PLAYER_CLASS}"
    ${If} $R0 == 0
      Return
    ${EndIf}
    ${If} ${Silent}
      SetErrorLevel ${ZARN_EXIT_PLAYER_RUNNING}
      Quit
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Winamp is running. Close Winamp, then click Retry.$\r$\n$\r$\nCancel stops here; nothing has been changed." /SD IDCANCEL IDRETRY +2
    ${ExitDo}
  ${Loop}
  Abort "Winamp is still running: nothing was changed."
FunctionEnd
!macroend
!insertmacro ZarnWaitForPlayerClosed ""
!insertmacro ZarnWaitForPlayerClosed "un."

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOVIS" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SEC_VIS}
  ${EndIf}

  ; /D= sets $INSTDIR before this runs; it must name the player's folder too.
  ${If} $INSTDIR == ""
    Call ZarnFindPlayer
  ${EndIf}
  StrCpy $R0 $INSTDIR
  Call ZarnIsPlayerFolder
  ${If} $R1 == 1
    StrCpy $DirText "Winamp is in the folder below: Setup copies vis_zarn.dll into its Plugins subfolder. To use another copy of Winamp, click Browse and choose the folder that holds its winamp.exe. Click Install to start the installation."
  ${Else}
    ${If} ${Silent}
      SetErrorLevel ${ZARN_EXIT_NO_PLAYER}
      Quit
    ${EndIf}
    StrCpy $DirText "Setup did not find Winamp. Click Browse and choose the folder that holds winamp.exe; Setup copies vis_zarn.dll into its Plugins subfolder. Install stays greyed until the folder holds winamp.exe."
  ${EndIf}
FunctionEnd

Function .onVerifyInstDir
  ${IfNot} ${FileExists} "$INSTDIR\winamp.exe"
    Abort
  ${EndIf}
FunctionEnd

; --- Uninstalling -------------------------------------------------------------

; A winamp.ini that Setup made, and that holds nothing but the empty section
; again, is removed.
Function un.ZarnRemoveBareIni
  ClearErrors
  FileOpen $R0 $IniPath r
  IfErrors done
  FileRead $R0 $R1
  ClearErrors
  FileRead $R0 $R2
  ${If} ${Errors}
  ${AndIf} $R1 S== "[Winamp]$\r$\n"
    FileClose $R0
    Delete $IniPath
    DetailPrint "Removed $IniPath, which Setup had made."
    Return
  ${EndIf}
  FileClose $R0
done:
FunctionEnd

Section "Uninstall"
  Call un.ZarnWaitForPlayerClosed

  ; The visualization goes back only where it still names this plug-in.
  ReadRegStr $IniPath HKLM "${ZARN_UNINST_KEY}" "ZarnIniFile"
  ${If} $IniPath != ""
    Call un.ZarnParseIni
    StrCpy $R0 $CurNameLine
    Call un.ZarnNamesThisPlugin
    ${If} $IniState == "ok"
    ${AndIf} $R0 == 1
      ReadRegStr $NewNameLine HKLM "${ZARN_UNINST_KEY}" "ZarnPreviousNameLine"
      ReadRegStr $NewNumLine HKLM "${ZARN_UNINST_KEY}" "ZarnPreviousNumLine"
      Call un.ZarnRewriteIni
      ${If} ${Errors}
        DetailPrint "Could not write $IniPath: Winamp's visualization stays as it is."
      ${Else}
        DetailPrint "Put Winamp's previous visualization back, in:"
        DetailPrint "  $IniPath"
        ReadRegDWORD $R0 HKLM "${ZARN_UNINST_KEY}" "ZarnIniAdded"
        ${If} $R0 == 1
          Call un.ZarnRemoveBareIni
        ${EndIf}
      ${EndIf}
    ${Else}
      DetailPrint "Winamp's visualization is not this plug-in: left as it is."
    ${EndIf}
  ${EndIf}

  Delete "$INSTDIR\vis_zarn.dll"
  Delete "$INSTDIR\${ZARN_UNINSTALLER}"
  ReadRegDWORD $R0 HKLM "${ZARN_UNINST_KEY}" "ZarnPluginsFolderAdded"
  ${If} $R0 == 1
    RMDir "$INSTDIR" ; only when nothing else is in it
  ${EndIf}
  DeleteRegKey HKLM "${ZARN_UNINST_KEY}"
SectionEnd
