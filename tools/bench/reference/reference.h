#pragma once

#include <windows.h>
#include <ddraw.h>

#include "base/vis_module.h"

// The benchmark's reference plug-in: the same module records and the same
// DirectDraw/Direct3D calls as vis_zarn.dll, and nothing else. The DLL
// (zarn_reference.dll) exports only winampVisGetHeader, like the plug-in;
// what is declared here besides the header is for the benchmark programs
// that link the reference directly.
namespace reference {

VisHeader* Header();

// Performance-counter ticks at the start-up steps of the last init; zero
// for a step that did not run (the catalogue walk runs once per process).
struct Phases {
  LONGLONG start;           // init called
  LONGLONG probeDone;       // version probe returned
  LONGLONG catalogueStart;  // driver enumeration called
  LONGLONG catalogueDone;   // driver enumeration returned
  LONGLONG contextStart;    // DirectDrawCreate of the context called
  LONGLONG done;            // init about to return
};
extern Phases g_phases;

// Init sets 640x480x16, the plug-in's first choice under Wine. While
// started: replaces the mode as the plug-in's context does (the
// surfaces and device go, the new mode is set over the old one, they are
// built again); false when that fails.
bool ChangeMode(DWORD width, DWORD height, DWORD bitsPerPixel);
// The front surface while the context exists, else null.
IDirectDrawSurface* Primary();

}  // namespace reference
