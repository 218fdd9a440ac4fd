// The display taken away while the plug-in renders: another program
// changes the mode or takes the foreground (also while the mode dialog is
// open), and the window is minimized and restored.

#include <algorithm>

#include "host/plugin_ids.h"
#include "soak/soak_host.h"

namespace {

// Lets another process do something to the display while the plug-in
// renders, then checks that frames come back within a bound and in the
// plug-in's own mode.
struct Recovery {
  int worstFrames = 0;
  int failed = 0;
  int wrongMode = 0;
  int lostSeen = 0;
  int minimizedAfter = 0;
};

void CheckRecovery(VisModule* module, const DisplayMode& wanted, Recovery* recovery) {
  int frames = RenderUntilFlips(module, 5, kRecoveryFrames);
  if (frames < 0) {
    ++recovery->failed;
    HWND window = PluginWindow();
    if (window != nullptr && IsIconic(window)) ++recovery->minimizedAfter;
  } else {
    recovery->worstFrames = std::max(recovery->worstFrames, frames);
  }
  if (!(CurrentDisplayMode() == wanted)) ++recovery->wrongMode;
}

struct DialogRound {
  HWND window;
  bool dialogSeen;
  bool intruderOk;
};

// Waits for the mode dialog, lets another program take the foreground,
// switches back to the plug-in as the user would and cancels the dialog.
DWORD WINAPI ForegroundUnderDialog(void* parameter) {
  auto* job = static_cast<DialogRound*>(parameter);
  HWND dialog = nullptr;
  for (double end = NowMs() + 10000; dialog == nullptr && NowMs() < end; Sleep(10)) {
    dialog = FindOwnDialog();
  }
  job->dialogSeen = dialog != nullptr;
  HANDLE intruder = StartIntruder("foreground 400");
  DWORD exitCode = 1;
  if (intruder != nullptr && WaitForSingleObject(intruder, 30000) == WAIT_OBJECT_0) {
    GetExitCodeProcess(intruder, &exitCode);
  }
  if (intruder != nullptr) CloseHandle(intruder);
  job->intruderOk = exitCode == 0;
  SetForegroundWindow(job->window);
  Sleep(100);  // pacing: the activation's messages reach the window first
  for (double end = NowMs() + 10000; NowMs() < end; Sleep(20)) {
    HWND open = FindOwnDialog();
    if (open == nullptr) break;
    PostMessageA(open, WM_COMMAND, IDCANCEL, 0);
  }
  return 0;
}

}  // namespace

int Away() {
  const char* scenario = "away";
  VisModule* module = Module(0);
  DisplayMode desktop = CurrentDisplayMode();
  if (!StartDrawing(scenario, module)) return 1;
  DisplayMode mode = CurrentDisplayMode();
  HWND window = PluginWindow();

  // Another process switches the display to another mode and back.
  Recovery modeChange;
  int intruderFailures = 0;
  for (int round = 0; round < g_options.rounds; ++round) {
    const char* other = round % 2 == 0 ? "mode 800 600 32 300" : "mode 1024 768 16 300";
    HANDLE intruder = StartIntruder(other);
    DWORD exitCode = 1;
    LONG failuresBefore = FlipFailures();
    if (intruder == nullptr || !RenderWhileRunning(module, intruder, 30000, &exitCode) ||
        exitCode != 0) {
      ++intruderFailures;
    }
    if (FlipFailures() != failuresBefore || SurfacesLost()) ++modeChange.lostSeen;
    CheckRecovery(module, mode, &modeChange);
  }
  // A round in which nothing was lost tried no recovery: each must lose.
  Result(scenario, "mode-changed-by-other-process",
         modeChange.failed == 0 && modeChange.wrongMode == 0 && intruderFailures == 0 &&
             modeChange.lostSeen == g_options.rounds,
         "%d rounds (800x600x32 / 1024x768x16 and back to %s): recovered within %d frames "
         "(bound %d), %d not recovered, %d in a wrong mode, surfaces really lost in %d, "
         "intruder failures %d",
         g_options.rounds, ModeText(mode), modeChange.worstFrames, kRecoveryFrames,
         modeChange.failed, modeChange.wrongMode, modeChange.lostSeen, intruderFailures);

  // Another window takes the foreground; then the user switches back to the
  // plug-in (activation, as with Alt+Tab).
  Recovery foreground;
  intruderFailures = 0;
  for (int round = 0; round < g_options.rounds; ++round) {
    HANDLE intruder = StartIntruder("foreground 400");
    DWORD exitCode = 1;
    bool lost = false;
    if (intruder == nullptr) {
      ++intruderFailures;
    } else {
      double end = NowMs() + 30000;
      while (WaitForSingleObject(intruder, 0) == WAIT_TIMEOUT && NowMs() < end) {
        Frame(module);
        lost = lost || SurfacesLost() || IsIconic(window);
      }
      if (!RenderWhileRunning(module, intruder, 1000, &exitCode) || exitCode != 0) {
        ++intruderFailures;
      }
    }
    if (lost) ++foreground.lostSeen;
    SetForegroundWindow(window);
    CheckRecovery(module, mode, &foreground);
    if (IsIconic(window)) {
      // Without a way back the rest of the run would see nothing; the
      // user's click on the taskbar button restores the window.
      SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      RenderUntilFlips(module, 5, kRecoveryFrames);
    }
  }
  Result(scenario, "foreground-taken-by-other-window",
         foreground.failed == 0 && foreground.wrongMode == 0 && intruderFailures == 0 &&
             foreground.lostSeen == g_options.rounds,
         "%d rounds: surfaces lost or window minimized in %d, recovered within %d frames "
         "(bound %d), %d not recovered (%d of them left minimized), %d in a wrong mode, "
         "intruder failures %d",
         g_options.rounds, foreground.lostSeen, foreground.worstFrames, kRecoveryFrames,
         foreground.failed, foreground.minimizedAfter, foreground.wrongMode, intruderFailures);

  // The same while the mode dialog is open (the display handed to GDI):
  // another window takes the foreground, the user comes back and cancels.
  Recovery underDialog;
  intruderFailures = 0;
  int dialogsSeen = 0;
  for (int round = 0; round < g_options.rounds; ++round) {
    DialogRound job = {window, false, false};
    HANDLE helper = CreateThread(nullptr, 0, ForegroundUnderDialog, &job, 0, nullptr);
    PostMessageA(window, WM_COMMAND, IDM_MODES, 0);
    // The dialog's modal loop runs inside this; it ends when the helper
    // cancels the dialog.
    double end = NowMs() + 30000;
    while (helper != nullptr && NowMs() < end &&
           MsgWaitForMultipleObjects(1, &helper, FALSE, 20, QS_ALLINPUT) != WAIT_OBJECT_0) {
      Pump();
      Beat("dialog round");
    }
    if (helper != nullptr) CloseHandle(helper);
    if (!job.intruderOk) ++intruderFailures;
    if (job.dialogSeen) ++dialogsSeen;
    CheckRecovery(module, mode, &underDialog);
    if (IsIconic(window)) {
      SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
      RenderUntilFlips(module, 5, kRecoveryFrames);
    }
  }
  Result(scenario, "foreground-taken-under-dialog",
         underDialog.failed == 0 && underDialog.wrongMode == 0 && intruderFailures == 0 &&
             dialogsSeen == g_options.rounds,
         "%d rounds with the mode dialog open (%d dialogs seen): recovered within %d frames "
         "(bound %d) after the dialog closed, %d not recovered (%d of them left minimized), %d "
         "in a wrong mode, intruder failures %d",
         g_options.rounds, dialogsSeen, underDialog.worstFrames, kRecoveryFrames,
         underDialog.failed, underDialog.minimizedAfter, underDialog.wrongMode,
         intruderFailures);

  // Minimize and restore through the system menu's commands.
  Recovery minimize;
  int drawnWhileMinimized = 0;
  for (int round = 0; round < g_options.minimize; ++round) {
    SendMessageA(window, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    LONG flipsBefore = FlipsDone();
    for (int frame = 0; frame < 5; ++frame) Frame(module);
    if (FlipsDone() != flipsBefore) ++drawnWhileMinimized;
    SendMessageA(window, WM_SYSCOMMAND, SC_RESTORE, 0);
    CheckRecovery(module, mode, &minimize);
  }
  Result(scenario, "minimize-restore",
         minimize.failed == 0 && minimize.wrongMode == 0 && drawnWhileMinimized == 0,
         "%d rounds through SC_MINIMIZE/SC_RESTORE: recovered within %d frames (bound %d), %d "
         "not recovered, %d in a wrong mode, drawn while minimized in %d",
         g_options.minimize, minimize.worstFrames, kRecoveryFrames, minimize.failed,
         minimize.wrongMode, drawnWhileMinimized);

  Quit(module);
  ResultDesktopBack(scenario, desktop);
  return 0;
}

