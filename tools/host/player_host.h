#pragma once

#include <windows.h>

#include "base/vis_module.h"
#include "host/host_window.h"
#include "host/plugin_library.h"

struct RenderLoopResult {
  bool quitMessage = false;  // a WM_QUIT ended the loop
  int renderResult = 0;      // the nonzero render result that ended it, or 0
  int frames = 0;            // render calls made
};

// One run of a module, on the calling thread, the way the player runs it:
// each pass handles one queued message if there is one, else fills the
// waveform (fill(module, context)), calls render and sleeps renderDelay
// ms. Ends on WM_QUIT, a nonzero render result, or when keepGoing(context)
// answers false. Does not call init or quit.
// 'paced' false leaves the sleep out: a run stepped through the song by
// frame numbers has no clock to wait for.
RenderLoopResult RunRenderLoop(VisModule* module, void (*fill)(VisModule*, void*),
                               bool (*keepGoing)(void*), void* context,
                               void (*afterRender)(VisModule*, double ms, void*) = nullptr,
                               bool paced = true);
