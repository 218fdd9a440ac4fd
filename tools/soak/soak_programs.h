#pragma once

// The other programs the soak starts, and what the intruder reports back.

#include <windows.h>

// Runs another program (its command line) and returns its process handle,
// or null.
HANDLE StartProgram(const char* commandLine);

// What the intruder did to the plug-in window, for the soak to check: it is
// shared between the two processes through a named file mapping that the
// soak makes before it starts the intruder.
struct IntruderReport {
  LONG asked;           // messages it was asked to post
  LONG posted;          // messages it put in the queue (PostMessage took them)
  LONG userDataWrites;  // SetWindowLongPtr(GWLP_USERDATA) calls that took
  LONG detaches;        // WM_D3D_DETACH put in the queue with a WM_D3D_GET_CONTEXT
                        // answer (not counted in 'posted')
  LONG contextAnswers;  // nonzero answers to WM_D3D_GET_CONTEXT
};
// The report, mapped into this process (zeroed by the soak's side), or null.
// 'create' is the soak's side; the intruder opens what the soak made.
IntruderReport* MapIntruderReport(bool create);
