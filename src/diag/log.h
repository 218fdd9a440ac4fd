#pragma once

#include <windows.h>

// Lines are emitted only when their level is above this threshold.
extern DWORD g_logThreshold;

// Appends the zero-terminated text to the log file (opened and closed per call).
void LogFileAppend(const char* text);

// Formats one "3D: ..." line (wsprintfA conventions) and sends it to the
// debugger output and the log file, if level > g_logThreshold.
void LogPrintf(DWORD level, const char* format, ...);

// Logs the name of a failing result code followed by the caller's text, at
// level 2. A code of 0 logs nothing.
void ReportError(HRESULT code, const char* format, ...);

// Writes the symbolic name of code into buffer (cut to length - 1 characters).
// Returns FALSE only for an absent buffer or a length of 0.
BOOL ErrorCodeName(HRESULT code, char* buffer, DWORD length);

// Test hook: points the log file elsewhere (null restores "c:\debug3d.log").
// Not exported from the DLL; the plug-in itself reads no configuration.
void SetLogFilePathForTesting(const char* path);
