#pragma once

// What the scenarios of zarn_soak share: the options, the loaded plug-in
// library and the host window, and the ways the soak looks at the running
// plug-in from outside (its window, its context, its picture).

#include <windows.h>

#include "base/vis_module.h"
#include "host/clock.h"
#include "host/memory.h"
#include "host/plugin_library.h"
#include "soak/soak_hostile_messages.h"
#include "soak/soak_player.h"
#include "soak/soak_programs.h"
#include "soak/soak_results.h"
#include "soak/soak_screen.h"

struct D3DContext;

struct Options {
  const char* scenario = "";
  int frames = 20000;
  int delay = 0;
  int rounds = 10;
  int minimize = 50;
  int messages = 10000;
  int cycles = 100;
  unsigned long seed = 20240611;
  char dll[MAX_PATH] = "";
  const char* name = "zarn";
  // The cycles: the library whose cycles, run in a process of their own,
  // the heap check compares with (empty: no check).
  char reference[MAX_PATH] = "";
};

extern Options g_options;
extern PluginLibrary g_plugin;
extern HWND g_hostWindow;

// Module 'index' of the loaded library, or null.
VisModule* Module(int index);
// Loads g_options.dll into g_plugin; false, with the reason on stderr, when
// it is no plug-in library the player would take.
bool LoadPlugin();
void UnloadPlugin();

// Init with the host window and 10 frames on the screen; false, with a
// "start" FAIL line, if either fails.
bool StartDrawing(const char* scenario, VisModule* module);

HWND PluginWindow();
// The context the window answers WM_D3D_GET_CONTEXT with (the soak runs in
// the plug-in's process), or null.
D3DContext* PluginContext();
// True when the window's context is not ready or its primary surface is
// lost; false when the window hands out no context.
bool SurfacesLost();
// Counts the lit pixels in the back buffer, which after a flip holds the
// frame shown before; sampled every fourth pixel of every fourth row. -1
// when there is no surface to read.
long LitPixels();

// A hostile WM_COMMAND may open the About box or a change dialog, whose
// modal loop would wait for a person; this thread cancels every dialog box
// of this process as soon as it shows.
HANDLE StartCloser();
void StopCloser(HANDLE thread);
LONG DialogsClosed();
struct ShownDialog {
  char caption[64] = "";
  char text[512] = "";  // the texts of its controls, " | " between them
  HWND owner = nullptr;
};
// What the last dialog the closer closed showed; read it after StopCloser.
ShownDialog LastShownDialog();
// A dialog box of this process, or null.
HWND FindOwnDialog();

// Starts zarn_soak_intruder (beside this program) with 'arguments'.
HANDLE StartIntruder(const char* arguments);

// What a user does when another program has really minimized the window or
// taken the foreground: restores it from its system menu and brings it to
// the front; the system then tells the window what changed.
void BringBack(HWND window);
// The lie a hostile sender told about activation and size is put right the
// way the system would on the next real change: the window is brought back,
// then told what is true now (active, restored). Only after a round has
// been judged: before, it would hide a lie the window took for good.
void TellTruth(HWND window);

int LongRun();
int Away();
int Hostile();
int Misuse();
int Cycles();
int Switches();
