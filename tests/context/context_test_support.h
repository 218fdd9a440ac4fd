#pragma once

// Test support shared by the fake-driven and the real-DirectDraw context
// tests: a real window that records the messages a context sends it, and a
// scene stand-in that records the context's calls into it.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "d3dcontext/context.h"
#include "scene/scene.h"

// A top-level popup window whose procedure records every WM_D3D_* message
// (3024 to 3028) it receives, with its lParam.
class MessageWindow {
 public:
  struct Received {
    UINT message;
    LPARAM lParam;
  };

  MessageWindow();
  ~MessageWindow();
  MessageWindow(const MessageWindow&) = delete;
  MessageWindow& operator=(const MessageWindow&) = delete;

  HWND hwnd() const { return hwnd_; }
  const std::vector<Received>& received() const { return received_; }
  // The received messages as names ("ATTACH", "DETACH", ...), in order.
  std::vector<std::string> Names() const;
  void Clear() { received_.clear(); }
  // Dispatches whatever is queued for this thread.
  static void Pump();

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  HWND hwnd_ = nullptr;
  std::vector<Received> received_;
};

// Records each call the context makes into its scene, as a name. Render
// runs an optional hook (to draw, or to inject a failure) and returns its
// result.
class RecordingScene : public D3DScene {
 public:
  HRESULT Attach(D3DContext* newContext) override;
  HRESULT InitDeviceObjects() override;
  HRESULT ReleaseDeviceObjects() override;
  HRESULT RestoreObjects() override;
  HRESULT Render() override;

  std::vector<std::string> calls;
  std::function<HRESULT()> onRender;
  std::function<HRESULT()> onRestore;
  int Count(const std::string& name) const;
};

// Every SendMessageA that this program makes while one exists, whatever
// window it goes to (a destroyed one included), recorded before it is
// passed on. The program's import table entry for SendMessageA is pointed
// at the recorder and put back when the object goes; one at a time.
class SentMessages {
 public:
  struct Sent {
    HWND window;
    UINT message;
  };
  SentMessages();
  ~SentMessages();
  SentMessages(const SentMessages&) = delete;
  SentMessages& operator=(const SentMessages&) = delete;
  const std::vector<Sent>& All() const { return sent_; }

 private:
  static LRESULT WINAPI Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  std::vector<Sent> sent_;
};

const char* MessageName(UINT message);
