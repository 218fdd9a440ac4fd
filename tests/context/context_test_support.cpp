/*
 * Records what a context does to the world around it: the messages its window receives, the calls
 * into its scene, and every SendMessageA the program makes. The window and the scene append to
 * their own lists, which the tests read afterwards. The SendMessageA recorder works by replacing
 * the import table entry, so it reaches its object through file-level state and must be the only
 * one alive.
 */
#include "context_test_support.h"

#include <algorithm>

namespace {

const char* const kClassName = "ZarnContextTestWindow";

using SendMessageFn = LRESULT(WINAPI*)(HWND, UINT, WPARAM, LPARAM);

// Record is static and has no object of its own, so it finds the live recorder here; null when
// there is none.
SentMessages* g_recorder = nullptr;
// The entry's former target. A second recorder made while one exists would store Record itself
// here, and Record would then call itself without end.
SendMessageFn g_passOn = nullptr;

}  // namespace

// The import table's slot for SendMessageA, under the name the import
// library gives it; every call of the program goes through it.
extern "C" SendMessageFn g_importedSendMessageA __asm__("__imp__SendMessageA@16");

namespace {

// The page with the import entry may be read-only, so it is made writable for the one write and
// then given its former protection. The last call reuses the variable because VirtualProtect
// requires somewhere to store the old value.
void PointSendMessageAt(SendMessageFn target) {
  DWORD protection = 0;
  VirtualProtect(&g_importedSendMessageA, sizeof(g_importedSendMessageA), PAGE_READWRITE,
                 &protection);
  g_importedSendMessageA = target;
  VirtualProtect(&g_importedSendMessageA, sizeof(g_importedSendMessageA), protection, &protection);
}

}  // namespace

// The entry is switched last, so that Record finds both the recorder and the function to pass on
// to from its first call.
SentMessages::SentMessages() {
  g_recorder = this;
  g_passOn = g_importedSendMessageA;
  PointSendMessageAt(&SentMessages::Record);
}

SentMessages::~SentMessages() {
  PointSendMessageAt(g_passOn);
  g_recorder = nullptr;
}

LRESULT WINAPI SentMessages::Record(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Stored before it is passed on, so that messages sent from within the receiving procedure are
  // listed after the one that caused them.
  if (g_recorder != nullptr) g_recorder->sent_.push_back({window, message});
  return g_passOn(window, message, wParam, lParam);
}

const char* MessageName(UINT message) {
  switch (message) {
    case WM_D3D_ATTACH:
      return "ATTACH";
    case WM_D3D_DETACH:
      return "DETACH";
    case WM_D3D_DRIVER_CHANGED:
      return "DRIVER_CHANGED";
    case WM_D3D_MODE_CHANGED:
      return "MODE_CHANGED";
    case WM_D3D_DEVICE_CHANGED:
      return "DEVICE_CHANGED";
  }
  return "?";
}

// The object is passed as the creation parameter, from which Proc learns which instance a message
// belongs to. Pumping at the end clears the messages that showing the window queued.
MessageWindow::MessageWindow() {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = &MessageWindow::Proc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  windowClass.hCursor = LoadCursor(nullptr, IDC_ARROW);
  RegisterClassA(&windowClass);  // fails harmlessly once registered
  hwnd_ = CreateWindowExA(0, kClassName, "context test", WS_POPUP | WS_VISIBLE, 0, 0, 640, 480,
                          nullptr, nullptr, GetModuleHandleA(nullptr), this);
  Pump();
}

MessageWindow::~MessageWindow() {
  // A test may have destroyed the window itself already.
  if (hwnd_ != nullptr && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  Pump();
}

std::vector<std::string> MessageWindow::Names() const {
  std::vector<std::string> names;
  for (const Received& r : received_) names.push_back(MessageName(r.message));
  return names;
}

void MessageWindow::Pump() {
  MSG msg;
  // The null window takes messages for all windows of this thread, and the loop ends when the
  // queue is empty.
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

LRESULT CALLBACK MessageWindow::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // The pointer is stored at WM_NCCREATE. Messages that arrive before it find null, hence the
  // check below. The message still goes on to DefWindowProcA, whose result lets the creation
  // continue.
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<MessageWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  // The range test relies on the five messages having consecutive numbers. They are answered with
  // 0 here and do not reach DefWindowProcA.
  if (message >= WM_D3D_ATTACH && message <= WM_D3D_DEVICE_CHANGED) {
    if (self != nullptr) self->received_.push_back({message, lParam});
    return 0;
  }
  return DefWindowProcA(hwnd, message, wParam, lParam);
}

HRESULT RecordingScene::Attach(D3DContext* newContext) {
  calls.push_back("Attach");
  context = newContext;
  return 0;
}

HRESULT RecordingScene::InitDeviceObjects() {
  calls.push_back("InitDeviceObjects");
  return 0;
}

HRESULT RecordingScene::ReleaseDeviceObjects() {
  calls.push_back("ReleaseDeviceObjects");
  return 0;
}

HRESULT RecordingScene::RestoreObjects() {
  // The name is recorded before the hook runs, so a call that is made to fail is counted too.
  // Without a hook the result is 0.
  calls.push_back("RestoreObjects");
  return onRestore ? onRestore() : 0;
}

HRESULT RecordingScene::Render() {
  calls.push_back("Render");
  return onRender ? onRender() : 0;
}

int RecordingScene::Count(const std::string& name) const {
  return static_cast<int>(std::count(calls.begin(), calls.end(), name));
}
