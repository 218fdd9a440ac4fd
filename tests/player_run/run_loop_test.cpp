#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "demo/pcm_source.h"
#include "demo/player_run.h"
#include "demo/signals.h"
#include "host/memory.h"

// The player's run loop driving modules that only look: at the time
// between render calls, and at the process's memory.

namespace {

int __cdecl NoInit(VisModule*) { return 0; }
void __cdecl NoQuit(VisModule*) {}

// A run of 'module' over the looping music signal, with 'options'.
struct LoopRun {
  Signal signal;
  std::unique_ptr<MemorySource> source;
  std::unique_ptr<PcmWindow> window;
  PlayerOutput output;
  ::Run run;

  LoopRun(const Options* options, VisModule* module) {
    MakeSignal("music", &signal);
    source.reset(new MemorySource(signal.audio));
    window.reset(new PcmWindow(source.get()));
    module->onInit = NoInit;
    module->onQuit = NoQuit;
    run.options = options;
    run.audio = &signal.audio;
    run.window = window.get();
    run.module = module;
    run.output = &output;
  }
};

DWORD g_lastRenderTick = 0;
DWORD g_longestGapMs = 0, g_shortestGapMs = 0;
int g_gapRenders = 0;

int __cdecl TimeTheGap(VisModule*) {
  DWORD now = GetTickCount();
  if (g_gapRenders > 0) {
    DWORD gap = now - g_lastRenderTick;
    if (g_gapRenders == 1 || gap > g_longestGapMs) g_longestGapMs = gap;
    if (g_gapRenders == 1 || gap < g_shortestGapMs) g_shortestGapMs = gap;
  }
  g_lastRenderTick = now;
  ++g_gapRenders;
  return 0;
}

// A stepped run (--frames) has no clock to keep up with: the module's
// renderDelay (here 10 s, so that a sleep cannot pass unseen; 20 s is the
// most a failing run waits) is not slept. A run in real time (--seconds)
// sleeps it after each frame, as the player's host does.
TEST(PlayerRunLoop, AStepWaitsForNothingARunInRealTimeSleepsTheRenderDelay) {
  struct Case {
    const char* name;
    long frames;
    double seconds;
    int renderDelay;
    bool paced;
  };
  const Case cases[] = {
      {"stepped", 3, -1.0, 10000, false},
      {"real time", -1, 0.5, 200, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Options options;
    options.frames = c.frames;
    options.seconds = c.seconds;
    VisModule module = {};
    module.moduleDescription = "gap probe";
    module.renderDelay = c.renderDelay;
    module.onRender = TimeTheGap;
    LoopRun loop(&options, &module);
    g_gapRenders = 0;

    ASSERT_TRUE(RunOnThread(&loop.run, StartThread));

    ASSERT_GE(g_gapRenders, 3);
    if (c.paced) {
      // Wine's Sleep may return a tick early.
      EXPECT_GE(g_shortestGapMs, static_cast<DWORD>(c.renderDelay) - 20)
          << "expected a sleep of renderDelay between frames";
    } else {
      EXPECT_LT(g_longestGapMs, 5000u) << "expected no sleep between stepped frames";
    }
  }
}

// The player's run loop over an hour of music, stepped (--frames) with
// --fps asking for the timings, driving a module whose render does nothing
// but look at the process's private bytes: at frame 1,000, once the run
// has settled, and at the last frame.
//
// The bound: 180,001 frames are an hour at 50 frames a second. Anything
// the loop keeps for each frame, two bytes or more, adds 350 KB or more
// by the end; the timings kept as two lists of doubles (16 bytes a frame)
// add about 2.8 MB, in allocations large enough to be committed pages of
// their own. What a heap does for the loop's passes besides (a page
// committed here and there) stays well below 256 KB.

constexpr long kFrames = 180001;
constexpr long kSettled = 1000;
constexpr SIZE_T kBound = 256 * 1024;

long g_renders = 0;
SIZE_T g_settledBytes = 0, g_lastBytes = 0;

int __cdecl LookAtMemory(VisModule*) {
  ++g_renders;
  if (g_renders == kSettled) g_settledBytes = MemoryNow().privateBytes;
  if (g_renders == kFrames) g_lastBytes = MemoryNow().privateBytes;
  return 0;
}

TEST(PlayerRunMemory, AnHourOfSteppedFramesKeepsThePrivateBytesFlat) {
  Options options;
  options.frames = kFrames;
  options.fps = true;
  VisModule module = {};
  module.moduleDescription = "memory probe";
  module.renderDelay = 5;
  module.onRender = LookAtMemory;
  LoopRun loop(&options, &module);
  ::Run& run = loop.run;

  ASSERT_TRUE(RunOnThread(&run, StartThread));

  ASSERT_EQ(g_renders, kFrames);
  EXPECT_EQ(run.end, EndReason::kFrames);
  EXPECT_EQ(run.frameMs.Count(), kFrames - 1) << "the frame times were not all counted";
  EXPECT_EQ(run.renderMs.Count(), kFrames) << "the render call times were not all counted";
  ASSERT_GT(g_settledBytes, 0u);
  EXPECT_LT(g_lastBytes, g_settledBytes + kBound)
      << "private bytes at frame " << kSettled << ": " << Kb(g_settledBytes) << " KB, at frame "
      << kFrames << ": " << Kb(g_lastBytes) << " KB";
}

}  // namespace
