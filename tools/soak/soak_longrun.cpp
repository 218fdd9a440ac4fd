// Long runs of every module: frames flipped, render times, the picture
// still there, the desktop back after quit.

#include <vector>

#include "host/stats.h"
#include "soak/soak_host.h"

namespace {

// A frame time above this counts as a stall.
constexpr double kFrameBoundMs = 1000.0;

}  // namespace

// Runs each module from Init to Quit in turn; one that fails to start is recorded as failed and
// the next still runs.
int LongRun() {
  const char* scenario = "longrun";
  static const char* kNames[] = {"oscilloscope", "ribbon", "color-circle", "carpet"};
  for (int index = 0; index < 4; ++index) {
    VisModule* module = Module(index);
    DisplayMode desktop = CurrentDisplayMode();
    if (!Init(module, g_hostWindow)) {
      Result(scenario, kNames[index], false, "init failed");
      continue;
    }
    DisplayMode mode = CurrentDisplayMode();
    std::vector<double> times;
    times.reserve(static_cast<size_t>(g_options.frames));
    LONG flipsBefore = FlipsDone();
    LONG failuresBefore = FlipFailures();
    // -1 means no sample yet, which also fails the minLit > 0 check at the end.
    long minLit = -1;
    for (int frame = 1; frame <= g_options.frames; ++frame) {
      times.push_back(Frame(module));
      // Samples the picture about four times: 1000 frames give samples at 250, 500, 750 and 1000.
      // Below 4 frames the quotient is 0, so 1 is used to avoid a division by zero.
      if (frame % (g_options.frames / 4 > 0 ? g_options.frames / 4 : 1) == 0) {
        long lit = LitPixels();
        if (minLit < 0 || lit < minLit) minLit = lit;
      }
    }
    LONG flips = FlipsDone() - flipsBefore;
    LONG flipFailures = FlipFailures() - failuresBefore;
    // Must be asked before Quit, while the window is still expected to exist.
    bool windowAlive = PluginWindow() != nullptr;
    Quit(module);
    DisplayMode after = CurrentDisplayMode();
    double maxMs = Percentile(times, 1.0);
    // Up to 10 frames may go unflipped, so 990 of 1000 pass. Flip failures are reported but do not
    // decide the result.
    bool ok = windowAlive && flips >= g_options.frames - 10 && maxMs < kFrameBoundMs &&
              minLit > 0 && after == desktop;
    Result(scenario, kNames[index], ok,
           "%d frames in %s, %ld flipped (%ld flip failures), render ms median %.3f p99 %.3f max "
           "%.1f (bound %.0f), lit pixels >= %ld, desktop %s after quit",
           g_options.frames, ModeText(mode), flips, flipFailures, Percentile(times, 0.5),
           Percentile(times, 0.99), maxMs, kFrameBoundMs, minLit, ModeText(after));
  }
  return 0;
}
