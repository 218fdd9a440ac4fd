; The installer of Quillonde's plug-in: copies vis_zarn.dll into the
; player's Plugins folder, can make it the player's visualization, and
; writes an uninstaller with its entry in the list of installed programs.
;
;   makensis -DZARN_DLL=vis_zarn.dll -DZARN_INI_TOOL=zarn_ini.exe \
;            -DZARN_LAUNCHER=zarn_uninstall.exe -DZARN_JOIN_TOOL=zarn_join.exe \
;            -DZARN_OUTFILE=setup.exe zarn.nsi
;
; The version shown and recorded is the DLL's own VERSIONINFO. winamp.ini
; is edited by zarn_ini.exe (ini_tool.cpp), byte for byte. What users run
; as the uninstaller is zarn_uninstall.exe (uninstall_launcher.cpp) with
; the NSIS uninstaller appended by zarn_join.exe: the launcher takes _?= in
; the forms a shell passes and returns the uninstaller's own exit code.
;
; The install is one transaction. Every step that changes something can
; be taken back: when one fails, those before it are put back (the entry
; with every value it had), the installer says what failed and ends with
; exit code 2. An installation in another player's folder is removed as
; the last step, all or nothing, so that a failure leaves it as it was.
; Other exit codes besides NSIS's own (0 done, 1 cancelled by the user):
; see the ZARN_EXIT_ names below. Command line: /S, /NOVIS (leave the
; player's visualization as it is), /D=folder (the player's folder, last;
; "/D=folder" in quotes is taken too). The uninstaller also takes
; /ZARNSTRICT (change nothing unless everything can be done), which the
; installer gives it when it removes another folder's installation.

!ifndef ZARN_DLL | ZARN_INI_TOOL | ZARN_LAUNCHER | ZARN_JOIN_TOOL | ZARN_OUTFILE
  !error "define ZARN_DLL, ZARN_INI_TOOL, ZARN_LAUNCHER, ZARN_JOIN_TOOL and ZARN_OUTFILE"
!endif

; Folder names in any script; winamp.ini never passes through the
; installer's strings (zarn_ini.exe edits its bytes).
Unicode true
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
!define ZARN_STATE "vis_zarn_uninstall.dat"
!define ZARN_PLAYER_CLASS "Winamp v1.x"
!define ZARN_EXIT_FAILED 2
!define ZARN_EXIT_NO_PLAYER 3
!define ZARN_EXIT_PLAYER_RUNNING 4
!define ZARN_EXIT_BAD_D 5          ; a /D= that gives no one full path
!define ZARN_EXIT_D_NO_PLAYER 6    ; a /D= path that is no folder with winamp.exe
!define ZARN_EXIT_INI_FOLDER 7     ; winamp.ini's folder is missing or a file
!define ZARN_EXIT_INI_NOT_FILE 8   ; winamp.ini is a folder
!define ZARN_EXIT_INI_UTF16 9      ; winamp.ini is UTF-16 text
!define ZARN_EXIT_INI_TOO_LARGE 10 ; winamp.ini is larger than 4 MB
!define ZARN_EXIT_NOT_PUT_BACK 11  ; uninstalled, but winamp.ini could not be put back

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
!include WinMessages.nsh

Var DirText       ; the directory page's text, by whether the folder was found
Var FinishTitle   ; the finish page's title and text, by what was done
Var FinishText
Var KeptVersion   ; the version of a vis_zarn.dll that was kept, or ""
Var VisSet        ; 1 when the visualization setting was made
Var PlayerDir     ; the player's folder (the uninstaller's: its parent)
Var Plugins       ; its Plugins folder
Var IniPath       ; the winamp.ini the player reads
Var IniExisted    ; 1 when it was there before the install
; What the install changed so far, for putting it back.
Var MadePlugins
Var DllAside
Var DllCopied
Var UninstAside
Var UninstWritten
Var StateAside
Var IniChanged
Var EntryExisted
Var EntryWritten
Var Other         ; the Plugins folder of an installation in another folder, or ""
Var Strict        ; uninstaller: 1 when nothing may change unless all can
Var NotPutBack    ; uninstaller: 1 when winamp.ini could not be put back
; The entry as it was before the install, for putting it back.
Var KeptDisplayName
Var KeptDisplayVersion
Var KeptPublisher
Var KeptDisplayIcon
Var KeptLocation
Var KeptUninstall
Var KeptQuietUninstall
Var KeptIniFile
Var KeptNoModify
Var KeptNoRepair
Var KeptPluginsAdded
Var KeptSize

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
; The folder dialog of the Browse button.
LangString ^DirBrowseText ${LANG_ENGLISH} "Select Winamp's folder, the one that holds winamp.exe:"

; --- Installing ---------------------------------------------------------------

; Stops the install: puts back what was changed, says what failed ($R9) and
; ends with exit code $R8.
!macro ZarnFail CODE TEXT
  StrCpy $R8 ${CODE}
  StrCpy $R9 "${TEXT}"
  Goto fail
!macroend

Section "Quillonde's plug-in (vis_zarn.dll)" SEC_PLUGIN
  SectionIn RO
  ; Installed by the section below, with the setting where it is chosen.
SectionEnd

Section "Make it Winamp's visualization" SEC_VIS
SectionEnd

; Every step, in one section so that a failure can put back every step
; before it.
Section "-Install"
  Call ZarnWaitForPlayerClosed
  InitPluginsDir
  File "/oname=$PLUGINSDIR\zarn_ini.exe" "${ZARN_INI_TOOL}"
  File "/oname=$PLUGINSDIR\vis_zarn.dll" "${ZARN_DLL}"
  File "/oname=$PLUGINSDIR\zarn_uninstall.exe" "${ZARN_LAUNCHER}"
  File "/oname=$PLUGINSDIR\zarn_join.exe" "${ZARN_JOIN_TOOL}"
  ; The folder by its full long name, however /D= or the registry spelled
  ; it, so that one folder is always one installation.
  StrCpy $R0 $INSTDIR
  Call ZarnCanonical
  StrCpy $INSTDIR $R0
  StrCpy $PlayerDir $INSTDIR
  StrCpy $Plugins "$INSTDIR\Plugins"

  ; What can be told before anything changes: whether winamp.ini can be
  ; edited.
  ${If} ${SectionIsSelected} ${SEC_VIS}
    Call ZarnFindIni
    ExecWait '"$PLUGINSDIR\zarn_ini.exe" check "$IniPath"' $R0
    ${If} $R0 == 0
      StrCpy $IniExisted 1
    ${ElseIf} $R0 == 1
      StrCpy $IniExisted 0
    ${ElseIf} $R0 == 10
      !insertmacro ZarnFail ${ZARN_EXIT_INI_FOLDER} "The folder of Winamp's settings, where its paths.ini points ($IniPath), is missing or is not a folder."
    ${ElseIf} $R0 == 11
      !insertmacro ZarnFail ${ZARN_EXIT_INI_NOT_FILE} "$IniPath is a folder, not Winamp's settings file."
    ${ElseIf} $R0 == 12
      !insertmacro ZarnFail ${ZARN_EXIT_INI_UTF16} "$IniPath is UTF-16 text, which Setup does not edit."
    ${ElseIf} $R0 == 13
      !insertmacro ZarnFail ${ZARN_EXIT_INI_TOO_LARGE} "$IniPath is larger than 4 MB, far more than Winamp's settings; Setup does not edit it."
    ${ElseIf} $R0 == 20
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "The lines of $IniPath end in a carriage return alone (CR, as in old Mac OS text files), where Windows ends them in CR LF. Setup does not edit such a file: save it with Windows line ends and run Setup again."
    ${Else}
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not read $IniPath (it may be in use)."
    ${EndIf}
  ${EndIf}

  ; One installation at a time. One in another player's folder is removed
  ; last, once every step here has succeeded, so that a failure leaves it
  ; as it was; the entry as it is now is kept for the put-back.
  Call ZarnKeepEntry
  StrCpy $Other ""
  StrCpy $EntryExisted 0
  ${If} $KeptLocation != ""
    StrCpy $EntryExisted 1
    StrCpy $R0 $KeptLocation
    Call ZarnCanonical
    ${If} $R0 != $Plugins
      StrCpy $Other $R0
    ${EndIf}
  ${EndIf}

  ; The Plugins folder.
  ${IfNot} ${FileExists} "$Plugins\*.*"
    ClearErrors
    CreateDirectory $Plugins
    ${If} ${Errors}
    ${OrIfNot} ${FileExists} "$Plugins\*.*"
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not make the folder $Plugins (is there a file of that name?)."
    ${EndIf}
    StrCpy $MadePlugins 1
  ${EndIf}

  ; An older vis_zarn.dll (or one without a version) is replaced; the same
  ; version or a newer one only when the user says so (never when silent).
  StrCpy $KeptVersion ""
  ClearErrors
  GetDLLVersion "$Plugins\vis_zarn.dll" $R0 $R1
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
    StrCpy $R0 "$Plugins\vis_zarn.dll"
    Call ZarnSetAside
    ${If} $R1 == error
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not replace $Plugins\vis_zarn.dll: a program is using it."
    ${EndIf}
    StrCpy $DllAside $R1
    System::Call 'kernel32::CopyFileW(w "$PLUGINSDIR\vis_zarn.dll", w "$Plugins\vis_zarn.dll", i 1) i .r0'
    ${If} $0 == 0
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not copy vis_zarn.dll into $Plugins."
    ${EndIf}
    StrCpy $DllCopied 1
  ${Else}
    DetailPrint "Kept vis_zarn.dll version $KeptVersion."
  ${EndIf}

  StrCpy $R0 "$Plugins\${ZARN_UNINSTALLER}"
  Call ZarnSetAside
  ${If} $R1 == error
    !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not replace $R0: a program is using it."
  ${EndIf}
  StrCpy $UninstAside $R1
  StrCpy $UninstWritten 1
  ; The NSIS uninstaller rides inside its launcher: one file in Plugins.
  ClearErrors
  WriteUninstaller "$PLUGINSDIR\${ZARN_UNINSTALLER}"
  ${If} ${Errors}
    !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not write the uninstaller into its temporary folder $PLUGINSDIR."
  ${EndIf}
  ExecWait '"$PLUGINSDIR\zarn_join.exe" "$PLUGINSDIR\zarn_uninstall.exe" "$PLUGINSDIR\${ZARN_UNINSTALLER}" "$Plugins\${ZARN_UNINSTALLER}"' $R0
  ${If} $R0 != 0
    !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not write the uninstaller $Plugins\${ZARN_UNINSTALLER} (error $R0)."
  ${EndIf}

  ; The visualization. The state beside the uninstaller is what it puts
  ; back; a reinstall over this plug-in's own setting keeps the first one,
  ; and a reinstall that leaves the setting alone keeps the state as it is.
  ${If} ${SectionIsSelected} ${SEC_VIS}
    StrCpy $R0 "$Plugins\${ZARN_STATE}"
    Call ZarnSetAside
    ${If} $R1 == error
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not replace $R0."
    ${EndIf}
    StrCpy $StateAside $R1
    ExecWait '"$PLUGINSDIR\zarn_ini.exe" set "$IniPath" "$Plugins\${ZARN_STATE}.zarn-old" "$Plugins\${ZARN_STATE}"' $R0
    ${If} $R0 == 15
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not write the new $IniPath whole (is the disk full?). The file is as it was."
    ${ElseIf} $R0 == 17
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Winamp reads the lines of $IniPath otherwise than Setup's editor does (for example where a carriage return alone ends a line), so after the change it would still not read this plug-in as its visualization. The file is as it was."
    ${ElseIf} $R0 == 21
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Another program kept $IniPath open for writing; Setup could not edit it. The file is as it was."
    ${ElseIf} $R0 == 18
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "After Setup changed $IniPath, Winamp would not read this plug-in as its visualization, and the file could not be put back: the old one is $IniPath.zarn-old."
    ${ElseIf} $R0 != 0
      !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not change $IniPath (error $R0). The file is as it was."
    ${EndIf}
    StrCpy $IniChanged 1
    DetailPrint "Winamp's visualization is now Quillonde's plug-in, set in:"
    DetailPrint "  $IniPath"
    StrCpy $VisSet 1
  ${EndIf}

  ; The entry in the list of installed programs, for the DLL now in place.
  GetDLLVersion "$Plugins\vis_zarn.dll" $R0 $R1
  Call ZarnVersionText
  StrCpy $EntryWritten 1
  DeleteRegKey HKLM "${ZARN_UNINST_KEY}"
  ClearErrors
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "DisplayName" "Zarn visualization plug-in for Winamp"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "DisplayVersion" $R0
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "Publisher" "Quillonde"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "DisplayIcon" "$Plugins\vis_zarn.dll,0"
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "InstallLocation" $Plugins
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "UninstallString" '"$Plugins\${ZARN_UNINSTALLER}"'
  WriteRegStr HKLM "${ZARN_UNINST_KEY}" "QuietUninstallString" '"$Plugins\${ZARN_UNINSTALLER}" /S'
  WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "NoRepair" 1
  ; A reinstall keeps what the first install made.
  StrCpy $R0 $MadePlugins
  ${If} $Other == ""
  ${AndIf} $KeptPluginsAdded == 1
    StrCpy $R0 1
  ${EndIf}
  ${If} $R0 == 1
    WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "ZarnPluginsFolderAdded" 1
  ${EndIf}
  ${If} $VisSet == 1
    WriteRegStr HKLM "${ZARN_UNINST_KEY}" "ZarnIniFile" $IniPath
  ${ElseIf} $Other == ""
  ${AndIf} $KeptIniFile != ""
  ${AndIf} ${FileExists} "$Plugins\${ZARN_STATE}"
    WriteRegStr HKLM "${ZARN_UNINST_KEY}" "ZarnIniFile" $KeptIniFile
  ${EndIf}
  ${GetSize} "$Plugins" "/M=vis_zarn*.* /S=0K /G=0" $R0 $R1 $R2
  WriteRegDWORD HKLM "${ZARN_UNINST_KEY}" "EstimatedSize" $R0
  ${If} ${Errors}
    !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not write the plug-in's entry in the list of installed programs."
  ${EndIf}

  ; The last step: the installation in the other folder goes, removed by
  ; the uninstaller just written (which proves that folder's record before
  ; it acts on it, and does not need the other folder's own uninstaller),
  ; run in place from this setup's temporary folder, where it lies bare.
  ; It changes nothing there unless it can do all of it.
  ${If} $Other != ""
    ${If} ${FileExists} "$Other\vis_zarn.dll"
    ${OrIf} ${FileExists} "$Other\${ZARN_STATE}"
    ${OrIf} ${FileExists} "$Other\${ZARN_UNINSTALLER}"
      DetailPrint "Removing the plug-in from $Other."
      ExecWait '"$PLUGINSDIR\${ZARN_UNINSTALLER}" /S /ZARNSTRICT _?=$Other' $R1
      ${If} $R1 != 0
        !insertmacro ZarnFail ${ZARN_EXIT_FAILED} "Setup could not remove the plug-in from the other copy of Winamp in $Other (its removal ended with $R1); it stays installed there."
      ${EndIf}
      ${If} $KeptPluginsAdded == 1
        RMDir $Other ; only when nothing else is in it
      ${EndIf}
    ${EndIf}
  ${EndIf}

  ; Done: what was set aside goes.
  ${If} $IniChanged == 1
    Delete "$IniPath.zarn-old"
  ${EndIf}
  Delete "$Plugins\vis_zarn.dll.zarn-old"
  Delete "$Plugins\${ZARN_UNINSTALLER}.zarn-old"
  Delete "$Plugins\${ZARN_STATE}.zarn-old"
  Return

fail:
  DetailPrint $R9
  Call ZarnPutBack
  MessageBox MB_OK|MB_ICONSTOP "$R9$\r$\n$\r$\nNothing has been installed." /SD IDOK
  SetErrorLevel $R8
  Abort "Nothing has been installed."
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

; $R0: a file that the install replaces. Moves it to $R0.zarn-old; $R1 is
; 1 when it did, 0 when there was no file, "error" when it could not.
Function ZarnSetAside
  StrCpy $R1 0
  ${If} ${FileExists} $R0
    Delete "$R0.zarn-old"
    ClearErrors
    Rename $R0 "$R0.zarn-old"
    ${If} ${Errors}
      StrCpy $R1 error
    ${Else}
      StrCpy $R1 1
    ${EndIf}
  ${EndIf}
FunctionEnd

; $R0: a file set aside by ZarnSetAside ($R1 its answer) goes back.
Function ZarnPutBackFile
  Delete $R0
  ${If} $R1 == 1
    Rename "$R0.zarn-old" $R0
  ${EndIf}
FunctionEnd

; Takes back what the install changed, newest first.
Function ZarnPutBack
  ${If} $IniChanged == 1
    Delete $IniPath
    ${If} $IniExisted == 1
      Rename "$IniPath.zarn-old" $IniPath
    ${EndIf}
  ${EndIf}
  ${If} ${SectionIsSelected} ${SEC_VIS}
    StrCpy $R0 "$Plugins\${ZARN_STATE}"
    StrCpy $R1 $StateAside
    Call ZarnPutBackFile
  ${EndIf}
  ${If} $UninstWritten == 1
    StrCpy $R0 "$Plugins\${ZARN_UNINSTALLER}"
    StrCpy $R1 $UninstAside
    Call ZarnPutBackFile
  ${EndIf}
  ${If} $DllCopied == 1
  ${OrIf} $DllAside == 1
    StrCpy $R0 "$Plugins\vis_zarn.dll"
    StrCpy $R1 $DllAside
    Call ZarnPutBackFile
  ${EndIf}
  ${If} $MadePlugins == 1
    RMDir $Plugins
  ${EndIf}
  ${If} $EntryWritten == 1
    DeleteRegKey HKLM "${ZARN_UNINST_KEY}"
    Call ZarnRestoreEntry
  ${EndIf}
FunctionEnd

; Every value the install writes in the entry, as it is before the install
; ("" where there is none).
!macro ZarnKeepValue KIND VAR NAME
  ClearErrors
  ReadReg${KIND} ${VAR} HKLM "${ZARN_UNINST_KEY}" "${NAME}"
  ${If} ${Errors}
    StrCpy ${VAR} ""
  ${EndIf}
!macroend
!macro ZarnRestoreValue KIND VAR NAME
  ${If} ${VAR} != ""
    WriteReg${KIND} HKLM "${ZARN_UNINST_KEY}" "${NAME}" ${VAR}
  ${EndIf}
!macroend
Function ZarnKeepEntry
  !insertmacro ZarnKeepValue Str $KeptDisplayName DisplayName
  !insertmacro ZarnKeepValue Str $KeptDisplayVersion DisplayVersion
  !insertmacro ZarnKeepValue Str $KeptPublisher Publisher
  !insertmacro ZarnKeepValue Str $KeptDisplayIcon DisplayIcon
  !insertmacro ZarnKeepValue Str $KeptLocation InstallLocation
  !insertmacro ZarnKeepValue Str $KeptUninstall UninstallString
  !insertmacro ZarnKeepValue Str $KeptQuietUninstall QuietUninstallString
  !insertmacro ZarnKeepValue Str $KeptIniFile ZarnIniFile
  !insertmacro ZarnKeepValue DWORD $KeptNoModify NoModify
  !insertmacro ZarnKeepValue DWORD $KeptNoRepair NoRepair
  !insertmacro ZarnKeepValue DWORD $KeptPluginsAdded ZarnPluginsFolderAdded
  !insertmacro ZarnKeepValue DWORD $KeptSize EstimatedSize
FunctionEnd
Function ZarnRestoreEntry
  !insertmacro ZarnRestoreValue Str $KeptDisplayName DisplayName
  !insertmacro ZarnRestoreValue Str $KeptDisplayVersion DisplayVersion
  !insertmacro ZarnRestoreValue Str $KeptPublisher Publisher
  !insertmacro ZarnRestoreValue Str $KeptDisplayIcon DisplayIcon
  !insertmacro ZarnRestoreValue Str $KeptLocation InstallLocation
  !insertmacro ZarnRestoreValue Str $KeptUninstall UninstallString
  !insertmacro ZarnRestoreValue Str $KeptQuietUninstall QuietUninstallString
  !insertmacro ZarnRestoreValue Str $KeptIniFile ZarnIniFile
  !insertmacro ZarnRestoreValue DWORD $KeptNoModify NoModify
  !insertmacro ZarnRestoreValue DWORD $KeptNoRepair NoRepair
  !insertmacro ZarnRestoreValue DWORD $KeptPluginsAdded ZarnPluginsFolderAdded
  !insertmacro ZarnRestoreValue DWORD $KeptSize EstimatedSize
FunctionEnd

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

!macro ZarnCanonical UN
; $R0: a path, made its full long name (GetFullPathNameW, then
; GetLongPathNameW where it exists), without a last backslash but for a
; drive's root. String comparison in NSIS ignores case.
Function ${UN}ZarnCanonical
  Push $R1
  Push $R2
  System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .R1, p 0) i .R2'
  ${If} $R2 > 0
  ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
    StrCpy $R0 $R1
  ${EndIf}
  System::Call 'kernel32::GetLongPathNameW(w R0, w .R1, i ${NSIS_MAX_STRLEN}) i .R2'
  ${If} $R2 > 0
  ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
    StrCpy $R0 $R1
  ${EndIf}
  StrCpy $R1 $R0 "" -1
  StrLen $R2 $R0
  ${If} $R1 == "\"
  ${AndIf} $R2 > 3
    StrCpy $R0 $R0 -1
  ${EndIf}
  Pop $R2
  Pop $R1
FunctionEnd
!macroend
!insertmacro ZarnCanonical ""
!insertmacro ZarnCanonical "un."

!macro ZarnFindIni UN
; Where the player keeps winamp.ini, in $IniPath: the folder that inidir in
; its paths.ini names ({26} standing for the user's application data; a
; relative one is the player's folder's, as the player reads it, whatever
; folder Setup was started in), else its own folder where winamp.ini is
; there, else the user's application data where it is there, else (not
; written yet) its own folder. Always a full path.
Function ${UN}ZarnFindIni
  ReadINIStr $R0 "$PlayerDir\paths.ini" "Winamp" "inidir"
  ${If} $R0 != ""
    StrCpy $R1 $R0 4
    ${If} $R1 == "{26}"
      StrCpy $R0 $R0 "" 4
      StrCpy $R0 "$APPDATA$R0"
    ${EndIf}
    StrCpy $R1 $R0 2 1
    StrCpy $R2 $R0 1
    ${If} $R1 == ":\"
    ${OrIf} $R1 == ":/"
      ; a full path
    ${ElseIf} $R2 == "\"
    ${OrIf} $R2 == "/"
      StrCpy $R1 $R0 2
      ${If} $R1 != "\\"
        ; the root of the player's drive
        StrCpy $R1 $PlayerDir 2
        StrCpy $R0 "$R1$R0"
      ${EndIf}
    ${Else}
      StrCpy $R0 "$PlayerDir\$R0"
    ${EndIf}
    Call ${UN}ZarnCanonical
    StrCpy $IniPath "$R0\winamp.ini"
  ${ElseIf} ${FileExists} "$PlayerDir\winamp.ini"
    StrCpy $IniPath "$PlayerDir\winamp.ini"
  ${ElseIf} ${FileExists} "$APPDATA\Winamp\winamp.ini"
    StrCpy $IniPath "$APPDATA\Winamp\winamp.ini"
  ${Else}
    StrCpy $IniPath "$PlayerDir\winamp.ini"
  ${EndIf}
FunctionEnd
!macroend
!insertmacro ZarnFindIni ""
!insertmacro ZarnFindIni "un."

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

; $R0: the command line. $R1 becomes the folder of a last argument
; "/D=folder" in quotes (as a shell passes a path with spaces through Wine,
; or a user types it), or "".
Function ZarnQuotedDir
  Push $R2
  Push $R3
  StrCpy $R1 ""
  ; Blanks at the end do not count.
  ${Do}
    StrCpy $R2 $R0 "" -1
    ${If} $R2 == " "
      StrCpy $R0 $R0 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  StrCpy $R2 $R0 "" -1
  ${If} $R2 == '"'
    StrLen $R3 $R0
    IntOp $R3 $R3 - 5
    ${DoWhile} $R3 >= 0
      StrCpy $R2 $R0 5 $R3
      ${If} $R2 S== ' "/D='
        IntOp $R3 $R3 + 5
        StrCpy $R1 $R0 -1 $R3
        ${ExitDo}
      ${EndIf}
      IntOp $R3 $R3 - 1
    ${Loop}
  ${EndIf}
  Pop $R3
  Pop $R2
FunctionEnd

; $R0: the command line. $R1 becomes the number of times /D= (any case)
; stands in the arguments after the program's name, quoted, in literal
; quotes or bare.
Function ZarnCountDirOptions
  Push $R2
  Push $R3
  Push $R4
  ; The program's name, quoted or up to the first blank, does not count.
  StrCpy $R2 $R0 1
  StrCpy $R3 1
  StrLen $R4 $R0
  ${If} $R2 == '"'
    ${DoWhile} $R3 < $R4
      StrCpy $R2 $R0 1 $R3
      IntOp $R3 $R3 + 1
      ${IfThen} $R2 == '"' ${|} ${ExitDo} ${|}
    ${Loop}
  ${EndIf}
  StrCpy $R1 0
  ${DoWhile} $R3 < $R4
    StrCpy $R2 $R0 3 $R3
    ${If} $R2 == "/D="
      IntOp $R1 $R1 + 1
    ${EndIf}
    IntOp $R3 $R3 + 1
  ${Loop}
  Pop $R4
  Pop $R3
  Pop $R2
FunctionEnd

; $R0: the command line. $R1 becomes what follows the last " /D=" (in
; capitals, unquoted, as NSIS reads it: the rest of the line), or "".
Function ZarnBareDir
  Push $R2
  Push $R3
  StrCpy $R1 ""
  StrLen $R3 $R0
  IntOp $R3 $R3 - 4
  ${DoWhile} $R3 >= 0
    StrCpy $R2 $R0 4 $R3
    ${If} $R2 S== " /D="
      IntOp $R3 $R3 + 4
      StrCpy $R1 $R0 "" $R3
      ${ExitDo}
    ${EndIf}
    IntOp $R3 $R3 - 1
  ${Loop}
  ; Blanks at the end do not count.
  ${Do}
    StrCpy $R2 $R1 "" -1
    ${If} $R2 == " "
      StrCpy $R1 $R1 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  Pop $R3
  Pop $R2
FunctionEnd

; In silent mode ends at once with the exit code $R8; with a window, says
; $R9 first.
Function ZarnRefuse
  MessageBox MB_OK|MB_ICONSTOP "$R9$\r$\n$\r$\nNothing has been changed." /SD IDOK
  SetErrorLevel $R8
  Quit
FunctionEnd

Function .onInit
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/NOVIS" $R1
  ${IfNot} ${Errors}
    !insertmacro UnselectSection ${SEC_VIS}
  ${EndIf}

  ; NSIS takes /D= (and cuts it from its copy of the command line) only as
  ; the last argument, unquoted and in capitals, and only a path that
  ; starts with a drive and a backslash; the system's copy shows what was
  ; given. One /D= that names a folder is taken (the folder is then checked
  ; for winamp.exe, exit 6); any other /D= ends it with exit 5.
  System::Call 'kernel32::GetCommandLineW() w .R0'
  Call ZarnCountDirOptions
  StrCpy $R7 0
  ${If} $R1 > 0
    StrCpy $R7 1
  ${EndIf}
  StrCpy $R8 ${ZARN_EXIT_BAD_D}
  StrCpy $R9 "Setup could not use the folder given with /D=. Give it once, last on the command line, in capitals, as a full path (for a folder with spaces: $\"/D=C:\My Apps\Winamp$\" in quotes, or /D=C:\My Apps\Winamp without any)."
  ${If} $R1 > 1
    Call ZarnRefuse
  ${EndIf}
  ${If} $INSTDIR == ""
  ${AndIf} $R7 == 1
    Call ZarnQuotedDir
    ${If} $R1 == ""
      Call ZarnBareDir
      StrCpy $R2 $R1 1 1
      StrCpy $R3 $R1 1 2
      ${If} $R2 == ":"
      ${AndIf} $R3 == "\"
        ; A full path NSIS did not take (a file, a missing drive).
        StrCpy $INSTDIR $R1
      ${ElseIf} $R2 == ":"
        StrCpy $R9 "Setup could not use the folder given with /D= ($R1): it names a drive without a backslash after it, a folder relative to that drive's current folder. A Linux shell leaves such a path from an unquoted /D=C:\My Apps\Winamp (it drops the backslashes): put the argument in quotes, $\"/D=C:\My Apps\Winamp$\"."
        Call ZarnRefuse
      ${Else}
        Call ZarnRefuse
      ${EndIf}
    ${Else}
      StrCpy $INSTDIR $R1
    ${EndIf}
  ${EndIf}

  ${If} $INSTDIR == ""
    Call ZarnFindPlayer
  ${EndIf}
  StrCpy $R0 $INSTDIR
  Call ZarnIsPlayerFolder
  ${If} $R1 == 1
    StrCpy $DirText "Winamp is in the folder below: Setup copies vis_zarn.dll into its Plugins subfolder. To use another copy of Winamp, click Browse and choose the folder that holds its winamp.exe. Click Install to start the installation."
  ${ElseIf} $R7 == 1
    StrCpy $R8 ${ZARN_EXIT_D_NO_PLAYER}
    StrCpy $R9 "There is no winamp.exe in the folder given with /D= ($INSTDIR)."
    Call ZarnRefuse
  ${Else}
    ${If} ${Silent}
      SetErrorLevel ${ZARN_EXIT_NO_PLAYER}
      Quit
    ${EndIf}
    StrCpy $DirText "Setup did not find Winamp. Click Browse and choose the folder that holds winamp.exe; Setup copies vis_zarn.dll into its Plugins subfolder."
  ${EndIf}
FunctionEnd

; Install stays greyed for a folder without winamp.exe, and the page's text
; says why.
Function .onVerifyInstDir
  ${IfNot} ${FileExists} "$INSTDIR\winamp.exe"
    ${IfNot} ${Silent}
      FindWindow $R0 "#32770" "" $HWNDPARENT
      GetDlgItem $R0 $R0 1006
      SendMessage $R0 ${WM_SETTEXT} 0 "STR:There is no winamp.exe in this folder. Click Browse and choose the folder that holds winamp.exe; Install stays greyed until then."
    ${EndIf}
    Abort
  ${EndIf}
  ${IfNot} ${Silent}
    FindWindow $R0 "#32770" "" $HWNDPARENT
    GetDlgItem $R0 $R0 1006
    SendMessage $R0 ${WM_SETTEXT} 0 "STR:$DirText"
  ${EndIf}
FunctionEnd

; --- Uninstalling -------------------------------------------------------------

; Stops the uninstall with exit code 2 after saying $R9; what was set
; aside goes back first.
Function un.ZarnStop
  ${If} ${FileExists} "$INSTDIR\vis_zarn.dll.zarn-old"
    Rename "$INSTDIR\vis_zarn.dll.zarn-old" "$INSTDIR\vis_zarn.dll"
  ${EndIf}
  DetailPrint $R9
  MessageBox MB_OK|MB_ICONSTOP "$R9$\r$\n$\r$\nThe plug-in stays installed." /SD IDOK
  SetErrorLevel ${ZARN_EXIT_FAILED}
  Abort "The plug-in stays installed."
FunctionEnd

Section "Uninstall"
  Call un.ZarnWaitForPlayerClosed
  InitPluginsDir
  StrCpy $R0 $INSTDIR
  Call un.ZarnCanonical
  StrCpy $INSTDIR $R0
  GetFullPathName $PlayerDir "$INSTDIR\.."
  ; Run by a setup program that removes this folder's installation as its
  ; last step: all of it or nothing.
  StrCpy $Strict 0
  ${GetParameters} $R0
  ClearErrors
  ${GetOptions} $R0 "/ZARNSTRICT" $R1
  ${IfNot} ${Errors}
    StrCpy $Strict 1
  ${EndIf}
  ; The entry is this folder's only while it names this folder (an
  ; uninstaller left in a folder installed over later leaves it alone).
  ReadRegStr $R0 HKLM "${ZARN_UNINST_KEY}" "InstallLocation"
  StrCpy $EntryExisted 0
  ${If} $R0 != ""
    Call un.ZarnCanonical
    ${If} $R0 == $INSTDIR
      StrCpy $EntryExisted 1
    ${EndIf}
  ${EndIf}

  ; The DLL first, so that a DLL in use stops the uninstall before the
  ; setting changes.
  ${If} ${FileExists} "$INSTDIR\vis_zarn.dll"
    Delete "$INSTDIR\vis_zarn.dll.zarn-old"
    ClearErrors
    Rename "$INSTDIR\vis_zarn.dll" "$INSTDIR\vis_zarn.dll.zarn-old"
    ${If} ${Errors}
      StrCpy $R9 "The uninstaller could not remove $INSTDIR\vis_zarn.dll: a program is using it."
      Call un.ZarnStop
    ${EndIf}
  ${EndIf}

  ; The visualization goes back only where it still names this plug-in,
  ; in the winamp.ini the player reads now, found by the install's rules;
  ; the record beside this uninstaller is used only for what it proves.
  Call un.ZarnFindIni
  File "/oname=$PLUGINSDIR\zarn_ini.exe" "${ZARN_INI_TOOL}"
  ExecWait '"$PLUGINSDIR\zarn_ini.exe" restore "$IniPath" "$INSTDIR\${ZARN_STATE}"' $R0
  StrCpy $NotPutBack 0
  ${If} $R0 == 0
    DetailPrint "Put Winamp's previous visualization back."
  ${ElseIf} $R0 == 3
    DetailPrint "Winamp's visualization is not this plug-in: left as it is."
  ${ElseIf} $R0 == 4
    ${If} ${FileExists} "$INSTDIR\${ZARN_STATE}"
      DetailPrint "The record $INSTDIR\${ZARN_STATE} does not prove what it says of $IniPath and was ignored: the plug-in's two lines were removed from it."
    ${Else}
      DetailPrint "Removed the plug-in's two lines from $IniPath."
    ${EndIf}
  ${ElseIf} $R0 == 10
  ${OrIf} $R0 == 11
  ${OrIf} $R0 == 12
  ${OrIf} $R0 == 13
  ${OrIf} $R0 == 17
  ${OrIf} $R0 == 20
    ; What the file is keeps it from being edited, now and at every later
    ; try: the plug-in goes all the same.
    StrCpy $R9 "The uninstaller could not put Winamp's previous visualization back in $IniPath (it is missing, a folder, UTF-16, larger than 4 MB or read otherwise by Winamp; error $R0): the file is left as it is."
    ${If} $Strict == 1
      Call un.ZarnStop
    ${EndIf}
    DetailPrint $R9
    StrCpy $NotPutBack 1
  ${Else}
    StrCpy $R9 "The uninstaller could not put Winamp's previous visualization back (error $R0); winamp.ini is as it was."
    Call un.ZarnStop
  ${EndIf}

  ; The display choice the plug-in keeps, where it keeps it.
  ${GetParent} $IniPath $R0
  Delete "$R0\Plugins\vis_zarn.ini"
  Delete "$APPDATA\Zarn\vis_zarn.ini"
  RMDir "$APPDATA\Zarn" ; only when nothing else is in it

  Delete "$INSTDIR\vis_zarn.dll.zarn-old"
  Delete "$INSTDIR\${ZARN_STATE}"
  Delete "$INSTDIR\${ZARN_UNINSTALLER}"
  ${If} $EntryExisted == 1
    ReadRegDWORD $R0 HKLM "${ZARN_UNINST_KEY}" "ZarnPluginsFolderAdded"
    ${If} $R0 == 1
      RMDir "$INSTDIR" ; only when nothing else is in it
    ${EndIf}
    DeleteRegKey HKLM "${ZARN_UNINST_KEY}"
  ${EndIf}
  ${If} $NotPutBack == 1
    SetErrorLevel ${ZARN_EXIT_NOT_PUT_BACK}
  ${EndIf}
SectionEnd
