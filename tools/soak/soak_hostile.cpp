// Hostile window messages: random messages with junk parameters sent on
// the host's own thread; from another process, while the host renders, a
// stray WM_ENTERMENULOOP, a forged minimize, a detach naming the context
// the window gave out, a write to the window's user data, a flood of
// posted WM_D3D_RENDER, and random messages with those among them. Each round is judged as it left the
// window, before the window is told the truth for the next.

#include <cstdio>
#include <cstring>

#include "host/plugin_ids.h"
#include "soak/soak_host.h"
#include "soak/soak_verdicts.h"

namespace {

// What a user sees after the attack: the window is there, its context
// attached, and the picture back on the screen in the plug-in's mode.
struct Aftermath {
  bool alive = false;
  bool attached = false;
  bool drawing = false;
  bool rightMode = false;
  long lit = -1;

  bool Ok() const { return alive && attached && drawing && rightMode && lit > 0; }
};

// Judged as the attack left it, once a user has undone what it really did
// (a real minimize, the foreground taken): nothing tells the window the
// truth first, so that a lie it took for good (a forged minimize, say)
// shows here.
Aftermath Look(VisModule* module, HWND window, const DisplayMode& mode) {
  Pump();
  Aftermath after;
  after.alive = IsWindow(window) != FALSE;
  if (!after.alive) return after;
  BringBack(window);
  after.drawing = RenderUntilFlips(module, 5, kRecoveryFrames) > 0;
  after.attached = SendMessageA(window, WM_D3D_IS_READY, 0, 0) == 1;
  after.rightMode = CurrentDisplayMode() == mode;
  after.lit = after.drawing ? LitPixels() : -1;
  return after;
}

// Once a round is judged, the window is told the truth about activation and
// size, so that each round starts from a window that draws and a fault is
// found in the round that caused it.
void NextRound(HWND window) {
  if (IsWindow(window)) TellTruth(window);
}

const char* Describe(const Aftermath& after) {
  static char text[160];
  std::snprintf(text, sizeof(text), "window %s, context %s, rendering %s, %s, lit pixels %ld",
                after.alive ? "alive" : "gone", after.attached ? "attached" : "not attached",
                after.drawing ? "resumed" : "did not resume",
                after.rightMode ? "mode kept" : "mode lost", after.lit);
  return text;
}

// Runs the intruder with 'arguments' while the host renders; true when it
// ended in time with exit code 0.
bool RunIntruder(VisModule* module, const char* arguments, DWORD timeoutMs) {
  HANDLE intruder = StartIntruder(arguments);
  DWORD exitCode = 1;
  bool ran = intruder != nullptr && RenderWhileRunning(module, intruder, timeoutMs, &exitCode);
  return ran && exitCode == 0;
}

// The flood: this many WM_D3D_RENDER posted from another process, while the
// host plays for the span, paced as the player paces its renders. Posted
// as fast as they go, they take about 8 s here.
constexpr int kFloodMessages = 5000;
constexpr double kFloodSpanMs = 14000.0;
constexpr int kPlayerDelayMs = 5;

// The host's own render calls and the frames flipped in a span of the
// player's loop.
struct Pace {
  long renders = 0;
  long flips = 0;
  double ms = 0.0;
};

Pace PlayFor(VisModule* module, double spanMs) {
  Pace pace;
  LONG flipsBefore = FlipsDone();
  double start = NowMs();
  while (NowMs() - start < spanMs) {
    if (PlayerPass(module, kPlayerDelayMs)) ++pace.renders;
  }
  pace.flips = FlipsDone() - flipsBefore;
  pace.ms = NowMs() - start;
  return pace;
}

// The player's loop until the intruder has found the window and begins to
// post (it sets 'asked' first), so that the span holds the whole flood and
// not the intruder's start-up; false if it does not begin within
// 'timeoutMs' or ends first.
bool PlayUntilPosting(VisModule* module, HANDLE intruder, const IntruderReport* report,
                      DWORD timeoutMs) {
  double start = NowMs();
  while (report->asked == 0) {
    if (NowMs() - start > timeoutMs || WaitForSingleObject(intruder, 0) != WAIT_TIMEOUT) {
      return false;
    }
    PlayerPass(module, kPlayerDelayMs);
  }
  return true;
}

}  // namespace

int Hostile() {
  const char* scenario = "hostile";
  VisModule* module = Module(1);
  DisplayMode desktop = CurrentDisplayMode();
  if (!StartDrawing(scenario, module)) return 1;
  DisplayMode mode = CurrentDisplayMode();
  HWND window = PluginWindow();
  LPARAM knownPointer = SendMessageA(window, WM_D3D_GET_CONTEXT, 0, 0);
  HANDLE closer = StartCloser();
  IntruderReport* report = MapIntruderReport(true);
  if (report == nullptr) {
    Result(scenario, "setup", false, "cannot share the intruder's report (error %lu)",
           GetLastError());
    StopCloser(closer);
    Quit(module);
    return 1;
  }

  // Sent on the host's own thread, a frame after every few messages.
  Random random(static_cast<uint32_t>(g_options.seed));
  int sent = 0;
  for (; sent < g_options.messages && IsWindow(window); ++sent) {
    HostileMessage m = NextHostileMessage(random, knownPointer, true, true);
    static char stage[96];
    std::snprintf(stage, sizeof(stage), "send #%d: message 0x%04x wParam 0x%08lx lParam 0x%08lx",
                  sent, m.message, static_cast<unsigned long>(m.wParam),
                  static_cast<unsigned long>(m.lParam));
    Beat(stage);
    SendMessageA(window, m.message, m.wParam, m.lParam);
    if (sent % 8 == 0) Frame(module);
  }
  Aftermath after = Look(module, window, mode);
  Result(scenario, "sent-from-host-thread", after.Ok(),
         "%d messages sent (%ld dialog boxes opened and closed): %s", sent, DialogsClosed(),
         Describe(after));
  NextRound(window);

  // The flood: the host's render calls over the span without it, then over
  // the same span while another process posts WM_D3D_RENDER, which the
  // window's own hand-off from another thread sends. None of those posts
  // has a render call behind it waiting.
  {
    MapIntruderReport(true);
    Beat("render-flood");
    Pump();
    Pace quiet = PlayFor(module, kFloodSpanMs);
    char floodArguments[32];
    std::snprintf(floodArguments, sizeof(floodArguments), "render %d", kFloodMessages);
    HANDLE intruder = IsWindow(window) ? StartIntruder(floodArguments) : nullptr;
    bool began = intruder != nullptr && PlayUntilPosting(module, intruder, report, 30000);
    Pace flooded = began ? PlayFor(module, kFloodSpanMs) : Pace();
    LONG postedInSpan = report->posted;
    DWORD exitCode = 1;
    bool ran = intruder != nullptr && RenderWhileRunning(module, intruder, 60000, &exitCode) &&
               exitCode == 0;
    bool delivered = DeliveredEnough(postedInSpan, kFloodMessages);
    bool keptPace = KeptPaceUnderFlood(flooded.renders, quiet.renders);
    after = Look(module, window, mode);
    Result(scenario, "render-flood-from-other-process",
           ran && began && delivered && keptPace && after.Ok(),
           "%ld of %d WM_D3D_RENDER posted from another process within the span; the host's "
           "render calls %ld in %.0f ms with the flood, %ld in %.0f ms just before without it "
           "(%.0f %%, bound %.0f %%), frames flipped %ld and %ld (intruder %s): %s",
           postedInSpan, kFloodMessages, flooded.renders, flooded.ms, quiet.renders, quiet.ms,
           quiet.renders > 0 ? 100.0 * flooded.renders / quiet.renders : 0.0,
           100.0 * kFloodPaceShare, flooded.flips, quiet.flips, ran ? "ran" : "failed",
           Describe(after));
    NextRound(window);
  }

  // One message each from another process, the way the review stopped or
  // crashed the plug-in. The user data goes last: on a plug-in that trusts
  // it, it ends the process.
  struct Attack {
    const char* check;
    const char* arguments;
    const char* what;
    LONG IntruderReport::*done;
  };
  static const Attack kAttacks[] = {
      {"stray-menu-loop", "menuloop", "one WM_ENTERMENULOOP with no menu loop behind it",
       &IntruderReport::posted},
      {"forged-minimize", "minimize", "one WM_SIZE saying SIZE_MINIMIZED to a window that is not",
       &IntruderReport::posted},
      {"detach-with-the-answer", "detach",
       "WM_D3D_GET_CONTEXT, then WM_D3D_DETACH naming the answer", &IntruderReport::detaches},
      {"user-data-written", "userdata 0x0BADF00D", "0x0BADF00D written to GWLP_USERDATA",
       &IntruderReport::userDataWrites},
  };
  for (const Attack& attack : kAttacks) {
    MapIntruderReport(true);
    Beat(attack.check);
    bool ran = IsWindow(window) && RunIntruder(module, attack.arguments, 30000);
    LONG done = report->*attack.done;
    after = Look(module, window, mode);
    Result(scenario, attack.check, ran && done == 1 && after.Ok(),
           "from another process, %s (%s, %ld done, %ld context answers): %s", attack.what,
           ran ? "intruder ran" : "intruder failed", done, report->contextAnswers,
           Describe(after));
    NextRound(window);
  }

  // Random messages posted from another process while the host renders,
  // with detaches and user data writes among them.
  MapIntruderReport(true);
  char arguments[64];
  std::snprintf(arguments, sizeof(arguments), "post %d %lu", g_options.messages,
                g_options.seed + 1);
  Beat("posted from other process");
  bool ran = IsWindow(window) && RunIntruder(module, arguments, 240000);
  after = Look(module, window, mode);
  bool delivered = DeliveredEnough(report->posted, report->asked);
  Result(scenario, "posted-from-other-process", ran && delivered && after.Ok(),
         "%ld of %ld random messages delivered to the queue, with %ld detaches naming the "
         "answer to WM_D3D_GET_CONTEXT (%ld answers nonzero) and %ld user data writes among "
         "them (intruder %s): %s",
         report->posted, report->asked, report->detaches, report->contextAnswers,
         report->userDataWrites, ran ? "ran" : "failed", Describe(after));
  StopCloser(closer);
  Quit(module);
  ResultDesktopBack(scenario, desktop);
  return 0;
}
