; Reading and rewriting the two visualization keys of the player's
; winamp.ini, byte for byte: every line but the keys changed is written back
; exactly as it was read, with its own line end.
;
; The installer is an ANSI build, so FileRead and FileWrite pass bytes
; through unchanged. FileRead returns a line with its line end, or a piece
; of at most ${ZARN_PIECE} bytes of a longer line; a piece that neither ends
; a line nor reaches that length is the file's last line. FileRead drops NUL
; bytes, so a file whose pieces do not add up to its size is left alone.
;
; The player reads the first [Winamp] section and the first line of each
; key in it (names compared without case), so only those are touched.
;
; In: $IniPath. The parse sets $IniState ("missing", "ok" or "unreadable"),
; $HasSection, $CurNameLine and $CurNumLine (the whole lines without their
; line ends, "" where the key is absent). The rewrite puts $NewNameLine and
; $NewNumLine in place of the keys' lines ("" drops the line); a key that is
; absent is added right after the section's header (the section is added at
; the end of the file where there is none). It sets the error flag when the
; file cannot be written.

!define ZARN_PIECE 1023

Var IniPath
Var IniState
Var HasSection
Var CurNameLine
Var CurNumLine
Var NewNameLine
Var NewNumLine

; Splits the piece $R0 into its text $R1 and its line end $R2.
!macro ZarnSplitLineEnd
  Push $R9
  StrCpy $R1 $R0
  StrCpy $R2 ""
  StrCpy $R9 $R1 "" -1
  ${If} $R9 == "$\n"
    StrCpy $R2 "$\n"
    StrCpy $R1 $R1 -1
    StrCpy $R9 $R1 "" -1
    ${If} $R9 == "$\r"
      StrCpy $R2 "$\r$\n"
      StrCpy $R1 $R1 -1
    ${EndIf}
  ${ElseIf} $R9 == "$\r"
    StrCpy $R2 "$\r"
    StrCpy $R1 $R1 -1
  ${EndIf}
  Pop $R9
!macroend

!macro ZarnIniFunctions UN

; Classifies the whole line $R1: $R4 is "header" (section name in $R5),
; "name", "num" or "other".
Function ${UN}ZarnClassifyLine
  Push $R6
  StrCpy $R4 "other"
  StrCpy $R5 $R1
  ; Leading blanks do not count, as for the player.
  ${Do}
    StrCpy $R6 $R5 1
    ${If} $R6 == " "
    ${OrIf} $R6 == "$\t"
      StrCpy $R5 $R5 "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  StrCpy $R6 $R5 1
  ${If} $R6 == "["
    StrCpy $R4 "header"
    StrCpy $R5 $R5 "" 1
    ; The name ends at the closing bracket.
    Push $R7
    StrCpy $R7 0
    ${Do}
      StrCpy $R6 $R5 1 $R7
      ${If} $R6 == "]"
      ${OrIf} $R6 == ""
        ${ExitDo}
      ${EndIf}
      IntOp $R7 $R7 + 1
    ${Loop}
    StrCpy $R5 $R5 $R7
    Pop $R7
  ${Else}
    StrCpy $R6 $R5 14
    ${If} $R6 == "visplugin_name"
      StrCpy $R6 $R5 "" 14
      Call ${UN}ZarnIsAssignment
      ${If} $R6 == 1
        StrCpy $R4 "name"
      ${EndIf}
    ${Else}
      StrCpy $R6 $R5 13
      ${If} $R6 == "visplugin_num"
        StrCpy $R6 $R5 "" 13
        Call ${UN}ZarnIsAssignment
        ${If} $R6 == 1
          StrCpy $R4 "num"
        ${EndIf}
      ${EndIf}
    ${EndIf}
  ${EndIf}
  Pop $R6
FunctionEnd

; $R6: what follows a key name; 1 when it is blanks and then "=".
Function ${UN}ZarnIsAssignment
  Push $R7
  ${Do}
    StrCpy $R7 $R6 1
    ${If} $R7 == " "
    ${OrIf} $R7 == "$\t"
      StrCpy $R6 $R6 "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${If} $R7 == "="
    StrCpy $R6 1
  ${Else}
    StrCpy $R6 0
  ${EndIf}
  Pop $R7
FunctionEnd

; Whether the whole line $R0 gives the name key the value vis_zarn.dll
; (blanks around the value do not count): $R0 becomes 1 or 0.
Function ${UN}ZarnNamesThisPlugin
  Push $R1
  Push $R2
  StrCpy $R1 0
  ${Do}
    StrCpy $R2 $R0 1 $R1
    ${If} $R2 == "="
    ${OrIf} $R2 == ""
      ${ExitDo}
    ${EndIf}
    IntOp $R1 $R1 + 1
  ${Loop}
  IntOp $R1 $R1 + 1
  StrCpy $R0 $R0 "" $R1
  ${Do}
    StrCpy $R2 $R0 1
    ${If} $R2 == " "
    ${OrIf} $R2 == "$\t"
      StrCpy $R0 $R0 "" 1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${Do}
    StrCpy $R2 $R0 "" -1
    ${If} $R2 == " "
    ${OrIf} $R2 == "$\t"
      StrCpy $R0 $R0 -1
    ${Else}
      ${ExitDo}
    ${EndIf}
  ${Loop}
  ${If} $R0 == "vis_zarn.dll"
    StrCpy $R0 1
  ${Else}
    StrCpy $R0 0
  ${EndIf}
  Pop $R2
  Pop $R1
FunctionEnd

Function ${UN}ZarnParseIni
  Push $0
  Push $1
  Push $2
  Push $3
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  StrCpy $HasSection 0
  StrCpy $CurNameLine ""
  StrCpy $CurNumLine ""
  ${IfNot} ${FileExists} $IniPath
    StrCpy $IniState "missing"
    Goto done
  ${EndIf}
  ClearErrors
  FileOpen $0 $IniPath r
  ${If} ${Errors}
    StrCpy $IniState "unreadable"
    Goto done
  ${EndIf}
  FileSeek $0 0 END $1
  FileSeek $0 0 SET
  StrCpy $2 0 ; bytes read
  StrCpy $3 0 ; 0 before the first [Winamp], 1 inside it, 2 after it
  StrCpy $R3 1 ; the next piece starts a line
  ${Do}
    ClearErrors
    FileRead $0 $R0
    ${If} ${Errors}
      ${ExitDo}
    ${EndIf}
    StrLen $R4 $R0
    IntOp $2 $2 + $R4
    ${If} $R3 == 1
      !insertmacro ZarnSplitLineEnd
      ${If} $R2 != ""
      ${OrIf} $R4 < ${ZARN_PIECE}
        Call ${UN}ZarnClassifyLine
        ${If} $R4 == "header"
          ${If} $3 == 0
          ${AndIf} $R5 == "Winamp"
            StrCpy $3 1
            StrCpy $HasSection 1
          ${ElseIf} $3 == 1
            StrCpy $3 2
          ${EndIf}
        ${ElseIf} $3 == 1
          ${If} $R4 == "name"
          ${AndIf} $CurNameLine == ""
            StrCpy $CurNameLine $R1
          ${ElseIf} $R4 == "num"
          ${AndIf} $CurNumLine == ""
            StrCpy $CurNumLine $R1
          ${EndIf}
        ${EndIf}
      ${EndIf}
    ${Else}
      !insertmacro ZarnSplitLineEnd
    ${EndIf}
    ${If} $R2 != ""
      StrCpy $R3 1
    ${Else}
      StrCpy $R3 0
    ${EndIf}
  ${Loop}
  FileClose $0
  ${If} $2 == $1
    StrCpy $IniState "ok"
  ${Else}
    StrCpy $IniState "unreadable"
  ${EndIf}
done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Writes the keys that the section lacks, each with the line end $R2 (a
; header that ends the file gets one first).
Function ${UN}ZarnWriteMissingKeys
  ${If} $CurNameLine == ""
  ${AndIf} $NewNameLine != ""
    Call ${UN}ZarnEnsureLineEnd
    FileWrite $1 "$NewNameLine$R2"
  ${EndIf}
  ${If} $CurNumLine == ""
  ${AndIf} $NewNumLine != ""
    Call ${UN}ZarnEnsureLineEnd
    FileWrite $1 "$NewNumLine$R2"
  ${EndIf}
FunctionEnd

Function ${UN}ZarnEnsureLineEnd
  ${If} $R2 == ""
    StrCpy $R2 "$\r$\n"
    FileWrite $1 $R2
  ${EndIf}
FunctionEnd

; Rewrites $IniPath (after ZarnParseIni said "ok" or "missing").
Function ${UN}ZarnRewriteIni
  Push $0
  Push $1
  Push $2
  Push $3
  Push $5
  Push $6
  Push $R0
  Push $R1
  Push $R2
  Push $R3
  Push $R4
  Push $R5
  InitPluginsDir
  StrCpy $2 "$PLUGINSDIR\winamp.ini.new"
  ClearErrors
  FileOpen $1 $2 w
  IfErrors failed
  StrCpy $0 ""
  ${If} $IniState == "ok"
    FileOpen $0 $IniPath r
    ${If} ${Errors}
      FileClose $1
      Goto failed
    ${EndIf}
  ${EndIf}
  StrCpy $3 0 ; 0 before the first [Winamp], 1 inside it, 2 after it
  StrCpy $5 0 ; the name key's line is done
  StrCpy $6 0 ; the num key's line is done
  StrCpy $R3 1 ; the next piece starts a line
  ${If} $0 != ""
    ${Do}
      ClearErrors
      FileRead $0 $R0
      ${If} ${Errors}
        ${ExitDo}
      ${EndIf}
      !insertmacro ZarnSplitLineEnd
      StrLen $R5 $R1
      StrCpy $R4 "piece"
      ${If} $R3 == 1
        ${If} $R2 != ""
        ${OrIf} $R5 < ${ZARN_PIECE}
          Call ${UN}ZarnClassifyLine
        ${EndIf}
      ${EndIf}
      ${If} $R4 == "header"
        FileWrite $1 $R0
        ${If} $3 == 0
        ${AndIf} $R5 == "Winamp"
          StrCpy $3 1
          Call ${UN}ZarnWriteMissingKeys
        ${ElseIf} $3 == 1
          StrCpy $3 2
        ${EndIf}
      ${ElseIf} $3 == 1
      ${AndIf} $R4 == "name"
      ${AndIf} $5 == 0
        ${If} $NewNameLine != ""
          FileWrite $1 "$NewNameLine$R2"
        ${EndIf}
        StrCpy $5 1
      ${ElseIf} $3 == 1
      ${AndIf} $R4 == "num"
      ${AndIf} $6 == 0
        ${If} $NewNumLine != ""
          FileWrite $1 "$NewNumLine$R2"
        ${EndIf}
        StrCpy $6 1
      ${Else}
        FileWrite $1 $R0
      ${EndIf}
      ${If} $R2 != ""
        StrCpy $R3 1
      ${Else}
        StrCpy $R3 0
      ${EndIf}
    ${Loop}
    FileClose $0
  ${EndIf}
  ${If} $3 == 0
    ; No [Winamp] section: one at the end, after a line end for a last line
    ; that has none.
    ${If} $R3 == 0
      FileWrite $1 "$\r$\n"
    ${EndIf}
    FileWrite $1 "[Winamp]$\r$\n"
    StrCpy $R2 "$\r$\n"
    Call ${UN}ZarnWriteMissingKeys
  ${EndIf}
  FileClose $1
  ; Copied back into the same file, so that it keeps its attributes and
  ; permissions.
  ClearErrors
  FileOpen $0 $2 r
  IfErrors failed
  FileOpen $1 $IniPath w
  ${If} ${Errors}
    FileClose $0
    Goto failed
  ${EndIf}
  StrCpy $3 0
  ${Do}
    ClearErrors
    FileRead $0 $R0
    ${If} ${Errors}
      ${ExitDo}
    ${EndIf}
    ClearErrors
    FileWrite $1 $R0
    ${If} ${Errors}
      StrCpy $3 1
      ${ExitDo}
    ${EndIf}
  ${Loop}
  FileClose $0
  FileClose $1
  SetDetailsPrint none
  Delete $2
  SetDetailsPrint lastused
  ${If} $3 == 0
    ClearErrors
    Goto done
  ${EndIf}
failed:
  SetDetailsPrint none
  Delete $2
  SetDetailsPrint lastused
  SetErrors
done:
  Pop $R5
  Pop $R4
  Pop $R3
  Pop $R2
  Pop $R1
  Pop $R0
  Pop $6
  Pop $5
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

!macroend
