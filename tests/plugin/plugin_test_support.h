#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "d3dcontext/context.h"
#include "scene/scene.h"
#include "ui/plugin_window.h"

// A scene that only counts what the context asks of it. Render fails by
// default, so that a context with no DirectX objects at all can run
// RenderFrame: the failed render ends the frame before anything is flipped.
class CountingScene : public D3DScene {
 public:
  explicit CountingScene(bool* destroyed = nullptr) : destroyed_(destroyed) {}
  ~CountingScene() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }
  HRESULT Attach(D3DContext* newContext) override {
    ++attaches;
    context = newContext;
    return S_OK;
  }
  HRESULT InitDeviceObjects() override {
    ++inits;
    return S_OK;
  }
  HRESULT ReleaseDeviceObjects() override {
    ++releases;
    return S_OK;
  }
  HRESULT RestoreObjects() override {
    ++restores;
    if (onRestore) onRestore();
    return S_OK;
  }
  HRESULT Render() override {
    ++renders;
    if (GetCurrentThreadId() != homeThread) ++foreignRenders;
    return E_FAIL;
  }

  int attaches = 0, inits = 0, releases = 0, restores = 0, renders = 0;
  // Renders that ran on another thread than the one that made the scene.
  int foreignRenders = 0;
  DWORD homeThread = GetCurrentThreadId();
  // Runs inside each restore, while the context's restore is under way.
  std::function<void()> onRestore;

 private:
  bool* destroyed_;
};

// A context that says it is fully built without holding any DirectX
// object: the window's rules look only at its flags, its view rectangle and
// its scene.
inline void MakeReadyWithoutObjects(D3DContext* context, HWND window, D3DScene* scene, LONG width,
                                    LONG height) {
  context->window = window;
  context->scene = scene;
  context->readyFlags = READY_ALL;
  context->runFlags = RUN_ZBUFFER | RUN_ACTIVE;
  context->pauseCount = 0;
  context->viewRect = {0, 0, width, height};
}

// Removes a quit message that a destroyed window posted to this thread,
// and says whether there was one.
inline bool TakeQuitMessage() {
  MSG message;
  return PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Removes what is queued for this thread without dispatching it. A window
// that still needs painting keeps WM_PAINT in the queue until it is
// validated, so it is validated here; the bound makes sure this ends.
inline void DrainMessages() {
  MSG message;
  for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
  }
}

// Message boxes of the code under test, recorded instead of shown: a real
// modal box would wait for a person, and a test must fail instead.
struct ShownMessageBox {
  HWND owner;
  std::string text, caption;
  UINT type;
};

inline std::vector<ShownMessageBox>& ShownMessageBoxes() {
  static std::vector<ShownMessageBox> boxes;
  return boxes;
}

inline int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  ShownMessageBoxes().push_back({owner, text ? text : "", caption ? caption : "", type});
  return IDOK;
}

// Points the seam's MessageBoxA at the recorder, with no box recorded yet.
// Install it after anything that resets the seam.
inline void RecordMessageBoxes() {
  ShownMessageBoxes().clear();
  g_platform.MessageBoxA = RecordMessageBox;
}

// The texts of the recorded boxes, for a failure message.
inline std::string ShownMessageBoxTexts() {
  std::string texts;
  for (const ShownMessageBox& box : ShownMessageBoxes()) texts += "\"" + box.text + "\" ";
  return texts;
}

// The menu loop the seam reports for every thread: none while the owner is
// null, else one of that window.
inline HWND& MenuLoopOwner() {
  static HWND owner = nullptr;
  return owner;
}

// The flags reported with a menu owner: the menu mode unless a test plays
// an owner left without it.
inline DWORD& MenuLoopFlags() {
  static DWORD flags = GUI_INMENUMODE;
  return flags;
}

inline BOOL WINAPI ReportMenuLoop(DWORD, GUITHREADINFO* info) {
  if (info == nullptr || info->cbSize != sizeof(GUITHREADINFO)) return FALSE;
  *info = {};
  info->cbSize = sizeof(GUITHREADINFO);
  if (MenuLoopOwner() != nullptr) {
    info->flags = MenuLoopFlags();
    info->hwndMenuOwner = MenuLoopOwner();
  }
  return TRUE;
}

// Points the seam's GetGUIThreadInfo at the report, with no menu loop.
// Install it after anything that resets the seam.
inline void PlayMenuLoops() {
  MenuLoopOwner() = nullptr;
  MenuLoopFlags() = GUI_INMENUMODE;
  g_platform.GetGUIThreadInfo = ReportMenuLoop;
}

// Dispatches what was posted to this thread's windows, WM_QUIT left out.
inline void DispatchPosted() {
  MSG message;
  for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
    if (message.message == WM_QUIT) continue;
    DispatchMessageA(&message);
  }
}

// A host's thread that calls the render entry 'calls' times.
struct RenderCalls {
  HWND window;
  int calls;
};

inline DWORD WINAPI CallRender(void* param) {
  auto* render = static_cast<RenderCalls*>(param);
  for (int i = 0; i < render->calls; ++i) RenderPluginWindow(render->window);
  return 0;
}

// Handles the messages other threads send to this thread's windows, and
// nothing else, until 'thread' ends; false when it has not ended after
// 'timeoutMs'.
inline bool TakeSentMessagesUntilEnded(HANDLE thread, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return false;
    if (MsgWaitForMultipleObjects(1, &thread, FALSE, timeoutMs - elapsed, QS_SENDMESSAGE) ==
        WAIT_OBJECT_0) {
      return true;
    }
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}
