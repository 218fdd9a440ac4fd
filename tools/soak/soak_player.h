#pragma once

// The player's side of every soak run: init and quit on the calling thread,
// one pass of the player's loop (the queued messages, the waveform, one
// render call), and frames until enough of them reached the screen.

#include <windows.h>

#include "base/vis_module.h"

// The library instance every init hands the plug-in, and the sleep after
// each render call (0: none).
void SetPlayerLibrary(HINSTANCE library);
void SetFrameDelay(int ms);

bool Init(VisModule* module, HWND host);
void Quit(VisModule* module);

// Everything queued for this thread, as the player's loop would handle it
// between renders. The plug-in's WM_DESTROY posts a WM_QUIT, which would end
// the player's loop; here it is counted.
void Pump();
int QuitMessagesSeen();

// One pass of the player: messages, then the waveform and one render call.
// Returns the time the render call took, in ms.
double Frame(VisModule* module);

// One pass of the player's own loop: one queued message if there is one,
// else the waveform, one render call and a sleep of 'delayMs'. True when
// it rendered.
bool PlayerPass(VisModule* module, int delayMs);

// Renders until 'flips' more frames reached the screen; the frames it took,
// or -1 if they did not come within 'maxFrames'.
int RenderUntilFlips(VisModule* module, int flips, int maxFrames);

// Renders while another process runs; false if it did not end within
// timeoutMs (it is then ended). Closes the handle.
bool RenderWhileRunning(VisModule* module, HANDLE process, DWORD timeoutMs, DWORD* exitCode);

// Frames a recovery may take before it counts as failed.
constexpr int kRecoveryFrames = 300;
