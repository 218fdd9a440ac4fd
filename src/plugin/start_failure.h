#pragma once

#include <windows.h>

#include "d3dcontext/context.h"

// Where a start-up failed after the DirectX version check: one of start-up's
// own steps, or the building of the context (at its BuildStep).
enum StartFailure {
  START_FAILED_CLASS,   // RegisterClassA
  START_FAILED_MEMORY,  // the context or the scene could not be allocated
  START_FAILED_WINDOW,  // CreateWindowExA
  START_FAILED_BUILD,   // the context's Create
};

// Writes what the user reads about a failed start-up: what could not be set
// up, in words, and the name of the result code (cut to fit the buffer).
// Returns false, with an empty text, when there is
// nothing to add because the user has been told already (a driver without
// the DirectX 5 interface has its own message box).
bool StartFailureText(StartFailure failure, BuildStep step, HRESULT code, char* buffer,
                      DWORD length);

// Shows that text in one message box owned by the host window (through the
// seam), unless StartFailureText has nothing to add.
void ShowStartFailure(HWND hostWindow, StartFailure failure, BuildStep step, HRESULT code);
