#include "plugin/startup.h"

#include <new>

#include "d3dcontext/context.h"
#include "base/platform.h"
#include "plugin/kept_choice.h"
#include "plugin/start_failure.h"
#include "plugin/version_probe.h"
#include "scene/scene.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
D3DContext* g_context = nullptr;
D3DScene* g_scene = nullptr;
HCURSOR g_arrowCursor = nullptr;

namespace {

constexpr const char* kClassName = kPluginWindowClass;
constexpr const char* kTitle = kPluginWindowTitle;
constexpr DWORD kLowestDirectX = 0x500;

void FreeContext() {
  if (g_context == nullptr) return;
  g_context->Destroy();
  delete g_context;
  g_context = nullptr;
}

void FreeScene() {
  delete g_scene;
  g_scene = nullptr;
}

bool g_failSceneAllocation = false;

void ForgetStopRequest();

// Why the last CreateD3DWindow failed, for the message of a failed start-up.
StartFailure g_windowFailure = START_FAILED_BUILD;
BuildStep g_windowFailedStep = BUILD_DONE;

D3DScene* AllocScene() {
  if (g_failSceneAllocation) return nullptr;
  return new (std::nothrow) D3DScene();
}

// A window of this library's class in this process, or null. g_hWnd is
// cleared when the window's destruction is announced; an announcement that
// another process sent to a hidden window gets through, and the window
// then stays without a record. Shutdown still finds it: a window left
// behind would keep the class registered, and every later start-up would
// fail.
HWND OwnPluginWindow() {
  HWND found = nullptr;
  for (int i = 0; i < 64; ++i) {
    found = FindWindowExA(nullptr, found, kClassName, nullptr);
    if (found == nullptr) return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(found, &process);
    if (process == GetCurrentProcessId() &&
        reinterpret_cast<HINSTANCE>(GetClassLongPtrA(found, GCLP_HMODULE)) == g_hInstance) {
      return found;
    }
  }
  return nullptr;
}

HWND PluginWindowToStop() {
  return g_hWnd != nullptr ? g_hWnd : OwnPluginWindow();
}

// The player calls no quit after an init that failed, so a start-up that
// fails after registering the class takes back everything it made;
// otherwise every later start-up would fail at class registration.
void UndoPartialStart(HWND window) {
  if (window != nullptr && IsWindow(window)) DestroyWindow(window);
  FreeContext();
  FreeScene();
  UnregisterClassA(kClassName, g_hInstance);
}

}  // namespace

bool StartPlugin(HWND hostWindow) {
  if (g_hInstance == nullptr) return false;

  DWORD version = 0;
  ProbeDirectXVersion(&version);
  if (version < kLowestDirectX) {
    g_platform.MessageBoxA(nullptr, "This App requires DX 5.0 or greater\r\nin order to run.",
                           "Error", MB_OK);
    return false;
  }
  if (ActivatePreviousInstance()) return false;
  // A shutdown that waited for a window that went without taking it (its
  // thread ended) is not the new window's.
  ForgetStopRequest();
  return CreatePluginWindow(hostWindow);
}

bool ActivatePreviousInstance() {
  HWND running = FindWindowA(kClassName, kTitle);
  if (running == nullptr) return false;

  DWORD foregroundThread = GetWindowThreadProcessId(GetForegroundWindow(), nullptr);
  DWORD runningThread = GetWindowThreadProcessId(running, nullptr);
  if (foregroundThread == runningThread && !IsIconic(running)) return true;

  HWND popup = GetLastActivePopup(running);
  if (popup == nullptr) popup = running;
  if (IsIconic(popup)) ShowWindow(popup, SW_RESTORE);
  BringWindowToTop(popup);
  SetForegroundWindow(popup);
  return true;
}

bool CreatePluginWindow(HWND hostWindow) {
  g_arrowCursor = LoadCursorA(nullptr, IDC_ARROW);

  WNDCLASSA windowClass = {};
  windowClass.style = CS_DBLCLKS;
  windowClass.lpfnWndProc = PluginWndProc;
  windowClass.hInstance = g_hInstance;
  windowClass.hIcon = LoadIconA(g_hInstance, MAKEINTRESOURCEA(IDI_PLUGIN));
  windowClass.hCursor = g_arrowCursor;
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
  windowClass.lpszMenuName = MAKEINTRESOURCEA(IDR_PLUGINMENU);
  windowClass.lpszClassName = kClassName;
  if (RegisterClassA(&windowClass) == 0) {
    DWORD error = GetLastError();
    ShowStartFailure(hostWindow, START_FAILED_CLASS, BUILD_DONE,
                     error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL);
    return false;
  }

  HWND window = nullptr;
  HRESULT hr = CreateD3DWindow(WS_EX_APPWINDOW, kClassName, kTitle,
                               WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 640, 480,
                               hostWindow, nullptr, g_hInstance, nullptr, &window, &g_context);
  if (FAILED(hr)) {
    UndoPartialStart(nullptr);
    // Shown once everything is taken back, so that the box is on the
    // desktop in its own mode rather than behind a full-screen window.
    ShowStartFailure(hostWindow, g_windowFailure, g_windowFailedStep, hr);
    return false;
  }

  g_scene = AllocScene();
  // Attaching fails only for a scene that could not be allocated.
  if (g_scene == nullptr || FAILED(g_context->AttachScene(g_scene))) {
    UndoPartialStart(window);
    ShowStartFailure(hostWindow, START_FAILED_MEMORY, BUILD_DONE, E_OUTOFMEMORY);
    return false;
  }

  ShowWindow(window, SW_SHOWDEFAULT);
  UpdateWindow(window);
  g_hWnd = window;
  return true;
}

HRESULT CreateD3DWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                        LPVOID createParam, HWND* outWindow, D3DContext** outContext) {
  if (className == nullptr) return E_INVALIDARG;
  if (instance == nullptr) instance = GetModuleHandleA(nullptr);
  const HWND hostWindow = parent;
  if (parent == nullptr) parent = GetDesktopWindow();

  auto* context = new (std::nothrow) D3DContext();
  if (context == nullptr) {
    g_windowFailure = START_FAILED_MEMORY;
    return E_OUTOFMEMORY;
  }
  // The driver, device and mode kept from an earlier run are tried first.
  UseKeptChoice(hostWindow, context);

  HWND window = CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu,
                                instance, createParam);
  if (window == nullptr) {
    context->Destroy();
    delete context;
    g_windowFailure = START_FAILED_WINDOW;
    return E_FAIL;
  }
  // The window is shown before the context takes the display over.
  SetFocus(window);
  ShowWindow(window, SW_SHOW);
  UpdateWindow(window);

  HRESULT hr = context->Create(window, 0, 0, 0, nullptr, true);
  if (FAILED(hr)) {
    g_windowFailure = START_FAILED_BUILD;
    g_windowFailedStep = context->buildStep;
    context->Destroy();
    delete context;
    DestroyWindow(window);
    return hr;
  }
  // What is not handed out is not kept: a context nobody holds would keep
  // the display for good. A window whose context is handed out stays
  // reachable through the context.
  if (outContext != nullptr) {
    *outContext = context;
  } else {
    context->Destroy();
    delete context;
    if (outWindow == nullptr) DestroyWindow(window);
  }
  if (outWindow != nullptr) *outWindow = window;
  return S_OK;
}

namespace {

// How long a shutdown called on another thread waits for the window's
// thread to take it, and then for the shutdown to be done there. The first
// is short: a host may be joining the calling thread from the window's
// thread without pumping messages. The second only bounds a shutdown that
// is under way (giving the desktop mode back can take seconds).
constexpr DWORD STOP_TAKE_MS = 1000;
constexpr DWORD STOP_DONE_MS = 30000;

// 1 while a shutdown handed over by another thread waits for the window's
// thread: only then is WM_D3D_STOP taken, whoever sends it.
volatile LONG g_stopAsked = 0;
// The window whose thread is asked.
HWND volatile g_stopWindow = nullptr;
// Manual-reset events of the hand-off, made on first use and kept while the
// library is loaded.
HANDLE g_stopTaken = nullptr;
HANDLE g_stopDone = nullptr;
volatile BOOL g_stopResult = FALSE;

void ForgetStopRequest() {
  InterlockedExchange(&g_stopAsked, 0);
  g_stopWindow = nullptr;
}

bool MakeStopEvents() {
  if (g_stopTaken == nullptr) g_stopTaken = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (g_stopDone == nullptr) g_stopDone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  return g_stopTaken != nullptr && g_stopDone != nullptr;
}

// Waits for 'event' within 'timeoutMs', handling meanwhile what other
// threads send to this thread's windows: the shutdown on the window's
// thread may send to them (giving the desktop mode back tells every
// top-level window), and must not wait for this thread in turn.
bool WaitHandlingSentMessages(HANDLE event, DWORD timeoutMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    const DWORD woken = g_platform.MsgWaitForMultipleObjects(1, &event, FALSE,
                                                             timeoutMs - elapsed, QS_SENDMESSAGE);
    if (woken == WAIT_OBJECT_0) return true;
    if (woken != WAIT_OBJECT_0 + 1) return false;
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
  }
}

// A window can be destroyed only by its own thread, and its teardown
// tears the context down on the thread that made it, as every frame is
// drawn there. When that thread does not take the shutdown in time, the
// request stands and is carried out as soon as it handles messages again;
// the library then stays loaded for good, so that the window's procedure is
// still there for it when the host unloads the plug-in meanwhile.
bool StopOnWindowThread(HWND window) {
  if (!MakeStopEvents()) return false;
  ResetEvent(g_stopTaken);
  ResetEvent(g_stopDone);
  g_stopWindow = window;
  InterlockedExchange(&g_stopAsked, 1);
  // A sent notification is handled wherever the window's thread takes sent
  // messages, inside a modal loop too, and the sender does not wait for it.
  if (!SendNotifyMessageA(window, WM_D3D_STOP, 0, 0)) {
    InterlockedExchange(&g_stopAsked, 0);
    return false;
  }
  if (WaitHandlingSentMessages(g_stopTaken, STOP_TAKE_MS) &&
      WaitHandlingSentMessages(g_stopDone, STOP_DONE_MS)) {
    return g_stopResult != FALSE;
  }
  HMODULE self = nullptr;
  g_platform.GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
      reinterpret_cast<LPCSTR>(&StopOnWindowThread), &self);
  return false;
}

}  // namespace

bool StopPlugin() {
  HWND window = PluginWindowToStop();
  if (window != nullptr) {
    const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
    if (windowThread != 0 && windowThread != GetCurrentThreadId()) {
      return StopOnWindowThread(window);
    }
  }
  DestroyPluginWindow();
  return UnregisterClassA(kClassName, g_hInstance) != FALSE;
}

bool StopRequested() {
  return g_stopAsked != 0;
}

void CarryOutStopRequest(HWND window) {
  if (window != g_stopWindow || InterlockedCompareExchange(&g_stopAsked, 0, 1) != 1) return;
  SetEvent(g_stopTaken);
  g_stopResult = StopPlugin() ? TRUE : FALSE;
  SetEvent(g_stopDone);
}

void FreeStopEvents() {
  if (g_stopTaken != nullptr) CloseHandle(g_stopTaken);
  if (g_stopDone != nullptr) CloseHandle(g_stopDone);
  g_stopTaken = nullptr;
  g_stopDone = nullptr;
}

void FailSceneAllocationForTesting(bool fail) {
  g_failSceneAllocation = fail;
}

void DestroyPluginWindow() {
  if (g_hWnd == nullptr) g_hWnd = OwnPluginWindow();
  if (g_hWnd != nullptr && IsWindow(g_hWnd)) {
    // Only the window's own thread can destroy it (StopPlugin hands the
    // shutdown over); a window that stays keeps its context and scene. On
    // that thread the DirectX objects go before the window, as the window
    // is DirectDraw's exclusive-mode window until they do (see
    // PluginWndProc's WM_CLOSE); its destroy handling then finds nothing
    // attached.
    if (GetWindowThreadProcessId(g_hWnd, nullptr) == GetCurrentThreadId() && g_context != nullptr) {
      g_context->Teardown();
    }
    if (!DestroyWindow(g_hWnd) && IsWindow(g_hWnd)) return;
    g_hWnd = nullptr;
  }
  FreeContext();
  FreeScene();
}
