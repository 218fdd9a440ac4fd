#include "host/host_window.h"

namespace {

constexpr char kHostClass[] = "ZarnHostWindow";

LONG g_hostKeys = 0;

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      InterlockedIncrement(&g_hostKeys);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateHostWindow(HINSTANCE instance, const char* title) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HostWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = kHostClass;
  RegisterClassA(&windowClass);  // fails harmlessly once registered
  return CreateWindowExA(0, kHostClass, title, WS_OVERLAPPEDWINDOW, 700, 500, 300, 200, nullptr,
                         nullptr, instance, nullptr);
}

LONG HostKeysReceived() {
  return InterlockedCompareExchange(&g_hostKeys, 0, 0);
}
