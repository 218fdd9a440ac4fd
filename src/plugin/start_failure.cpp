#include "plugin/start_failure.h"

#include "base/platform.h"
#include "diag/log.h"
#include "diag/result_codes.h"

namespace {

// What could not be set up, for a failure in the context's building. A
// choice fails with APPERR_GENERIC when no driver was found or none has a
// device that renders in one of its modes, and with the enumeration's own
// error when the drivers could not be listed.
const char* BuildStepWords(BuildStep step, HRESULT code) {
  switch (step) {
    case BUILD_CHOICE:
      if (code == APPERR_GENERIC) return "no display driver offers a Direct3D device that can draw";
      return "the display drivers could not be listed";
    case BUILD_DIRECTDRAW:
      return "DirectDraw could not be started on the display driver";
    case BUILD_DIRECTX5:
      return nullptr;
    case BUILD_DIRECT3D:
      return "the display driver offers no Direct3D";
    case BUILD_EXCLUSIVE:
      return "the display could not be taken over for full-screen drawing";
    case BUILD_MODE:
      return "no display mode could be set";
    case BUILD_SURFACES:
      return "the screen's flipping surfaces could not be made";
    case BUILD_BACK_BUFFER:
      return "the back buffer could not be set up";
    case BUILD_Z_BUFFER:
      return "the z-buffer could not be set up";
    case BUILD_DEVICE:
      return "the Direct3D device could not be made";
    case BUILD_VIEWPORT:
      return "the Direct3D viewport could not be set up";
    case BUILD_DONE:
      break;
  }
  return "the display could not be set up";
}

const char* FailureWords(StartFailure failure, BuildStep step, HRESULT code) {
  switch (failure) {
    case START_FAILED_CLASS:
      return "its window class could not be registered";
    case START_FAILED_MEMORY:
      return "there is not enough memory";
    case START_FAILED_WINDOW:
      return "its window could not be made";
    case START_FAILED_BUILD:
      break;
  }
  return BuildStepWords(step, code);
}

}  // namespace

bool StartFailureText(StartFailure failure, BuildStep step, HRESULT code, char* buffer,
                      DWORD length) {
  if (buffer == nullptr || length == 0) return false;
  buffer[0] = '\0';
  const char* words = FailureWords(failure, step, code);
  if (words == nullptr) return false;
  char name[260] = {};
  ErrorCodeName(code, name, sizeof(name));
  // wsprintfA writes at most 1024 characters; a shorter buffer gets the
  // text cut to fit.
  char text[1024];
  wsprintfA(text, "Quillonde's plug-in could not start: %s (%s).", words, name);
  lstrcpynA(buffer, text, static_cast<int>(length));
  return true;
}

void ShowStartFailure(HWND hostWindow, StartFailure failure, BuildStep step, HRESULT code) {
  char text[512];
  if (!StartFailureText(failure, step, code, text, sizeof(text))) return;
  // The plug-in window posts a quit to this thread as it goes, and a modal
  // box ends at once while a quit is waiting: the quit waits for the box.
  MSG quit;
  bool quitWaiting = PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
  g_platform.MessageBoxA(hostWindow, text, "Error", MB_OK | MB_ICONERROR);
  if (quitWaiting) PostQuitMessage(static_cast<int>(quit.wParam));
}
