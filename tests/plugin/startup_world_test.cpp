#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "base/platform.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"
#include "plugin/startup.h"
#include "plugin_test_support.h"
#include "scene/scene.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

BOOL WINAPI Windows2000(OSVERSIONINFOA* info) {
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->dwMajorVersion = 5;
  info->dwBuildNumber = 2195;
  return TRUE;
}

BOOL WINAPI Windows95(OSVERSIONINFOA* info) {
  info->dwPlatformId = VER_PLATFORM_WIN32_WINDOWS;
  info->dwMajorVersion = 4;
  info->dwBuildNumber = 950;
  return TRUE;
}

// The two libraries the version probe loads on Windows 95, with their entry
// points: DirectDraw is the fake world's, DirectInput is never called.
const HMODULE kDDraw = reinterpret_cast<HMODULE>(0x10000);
const HMODULE kDInput = reinterpret_cast<HMODULE>(0x20000);

HMODULE WINAPI LoadProbedLibrary(LPCSTR name) {
  if (std::string(name) == "DDRAW.DLL") return kDDraw;
  if (std::string(name) == "DINPUT.DLL") return kDInput;
  return nullptr;
}

FARPROC WINAPI ProbedEntry(HMODULE module, LPCSTR name) {
  if (module == kDDraw && std::string(name) == "DirectDrawCreate") {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(g_platform.DirectDrawCreate));
  }
  if (module == kDInput && std::string(name) == "DirectInputCreateA") {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(Windows95));
  }
  return nullptr;
}

BOOL WINAPI FreeProbedLibrary(HMODULE module) {
  return module == kDDraw || module == kDInput;
}

// A host's decoder thread: some render calls, then the quit.
struct DecoderThread {
  HWND window;
  int renders;
  BOOL stopped;
};

DWORD WINAPI RenderThenQuit(void* param) {
  auto* decoder = static_cast<DecoderThread*>(param);
  for (int i = 0; i < decoder->renders; ++i) RenderPluginWindow(decoder->window);
  decoder->stopped = StopPlugin();
  return 0;
}

constexpr char kClassName[] = "ZarnWinampPlugin";
constexpr char kTitle[] = "Zarn Plug-in";

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

BOOL CALLBACK CountInstance(HWND window, LPARAM count) {
  char className[64] = {}, title[64] = {};
  GetClassNameA(window, className, sizeof(className));
  GetWindowTextA(window, title, sizeof(title));
  if (std::string(className) == kClassName && std::string(title) == kTitle) {
    ++*reinterpret_cast<int*>(count);
  }
  return TRUE;
}

// Top-level windows that a start-up would take for a running instance.
int RunningInstances() {
  int count = 0;
  EnumWindows(CountInstance, reinterpret_cast<LPARAM>(&count));
  return count;
}

bool ClassRegistered() {
  WNDCLASSA found;
  return GetClassInfoA(g_hInstance, kClassName, &found) != 0;
}

class StartupWorldTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FakeResetAll();
    FreeCatalogue();
    world_.AddWineDriver();
    world_.Install();
    g_platform.GetVersionExA = Windows2000;
    RecordMessageBoxes();
    g_hInstance = GetModuleHandleA(nullptr);
    host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                            g_hInstance, nullptr);
  }
  void TearDown() override {
    FailSceneAllocationForTesting(false);
    StopPlugin();
    if (host_ != nullptr) DestroyWindow(host_);
    TakeQuitMessage();
    DrainMessages();
    FreeCatalogue();
    EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();
    world_.Uninstall();
    g_hInstance = nullptr;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_TRUE(FakeLive::Misuses().empty()) << FakeLive::Misuses().front();
  }

  // What a failed start-up or a finished shutdown leaves: nothing of its
  // own.
  void ExpectNothingLeftBehind() {
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(g_scene, nullptr);
    EXPECT_EQ(RunningInstances(), 0) << "window left behind";
    EXPECT_FALSE(ClassRegistered()) << "class left registered";
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  FakeWorld world_;
  HWND host_ = nullptr;
};

// Start-up brings up the window with a ready context and the attached
// scene; shutdown takes all of it away, releasing every DirectX object;
// and the cycle can be repeated.
TEST_F(StartupWorldTest, StartsAndStopsRepeatedly) {
  for (int cycle = 1; cycle <= 2; ++cycle) {
    SCOPED_TRACE(cycle);
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_NE(g_hWnd, nullptr);
    EXPECT_EQ(FindWindowA("ZarnWinampPlugin", "Zarn Plug-in"), g_hWnd);
    EXPECT_EQ(GetWindow(g_hWnd, GW_OWNER), host_);
    EXPECT_TRUE(IsWindowVisible(g_hWnd));
    EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_IS_READY, 0, 0), 1);
    EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_GET_CONTEXT, 0, 0), reinterpret_cast<LRESULT>(g_context));
    ASSERT_NE(g_context, nullptr);
    ASSERT_NE(g_scene, nullptr);
    EXPECT_EQ(g_context->scene, g_scene);
    EXPECT_EQ(g_scene->context, g_context);
    EXPECT_NE(g_backgroundMaterial, nullptr) << "scene has no device objects";
    EXPECT_NE(g_arrowCursor, nullptr);

    EXPECT_EQ(StartPlugin(host_), 0) << "second instance started";
    HWND window = g_hWnd;

    EXPECT_TRUE(StopPlugin());
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(g_scene, nullptr);
    EXPECT_EQ(g_backgroundMaterial, nullptr);
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    EXPECT_FALSE(StopPlugin()) << "a second shutdown found a class to unregister";
  }
}

// Released objects are kept and watched: shutdown releases each object
// exactly once and calls nothing on it afterwards. (Kept objects hold the
// fake display's exclusive mode, so this runs one cycle only.)
TEST_F(StartupWorldTest, ShutdownReleasesEachObjectOnce) {
  FakeLive::KeepReleased(true);
  ASSERT_EQ(StartPlugin(host_), 1);
  for (int frame = 0; frame < 3; ++frame) RenderPluginWindow(g_hWnd);
  EXPECT_TRUE(StopPlugin());
  EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
}

// Whichever DirectX call of start-up fails, start-up either comes up whole
// or leaves nothing of its own: no window, class, context, scene or live
// DirectX object, so that the next start-up can succeed.
TEST_F(StartupWorldTest, AnyFailingCallLeavesAWholeStartOrNothing) {
  FakeFailures::Reset();
  ASSERT_EQ(StartPlugin(host_), 1);
  const int calls = FakeFailures::CallCount();
  ASSERT_GT(calls, 0);
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();

  for (int k = 1; k <= calls; ++k) {
    SCOPED_TRACE("failing call " + std::to_string(k) + " of " + std::to_string(calls));
    FreeCatalogue();
    FakeFailures::Reset();
    FakeFailures::FailNthCall(k, E_FAIL);
    const int started = StartPlugin(host_);
    FakeFailures::Reset();
    if (started == 1) {
      EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_IS_READY, 0, 0), 1);
      EXPECT_TRUE(StopPlugin());
      EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();
    } else {
      EXPECT_EQ(started, 0);
      // Why it failed, once: the version message, the DirectX 5 message or
      // the failed step's.
      EXPECT_EQ(ShownMessageBoxes().size(), 1u) << ShownMessageBoxTexts();
      EXPECT_EQ(g_hWnd, nullptr);
      EXPECT_EQ(g_context, nullptr);
      EXPECT_EQ(g_scene, nullptr);
      EXPECT_EQ(FindWindowA("ZarnWinampPlugin", "Zarn Plug-in"), nullptr) << "window left behind";
      EXPECT_FALSE(StopPlugin()) << "class left registered";
    }
    ShownMessageBoxes().clear();
    TakeQuitMessage();
    DrainMessages();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }
}

// What the plug-in window and the display were like when a message box
// came up: a box shown while the full-screen window still held the display
// would be hidden behind it.
// A quit waiting on the thread would end the box at once, unread.
struct BoxMoment {
  bool pluginWindow;
  DWORD width, height;
  bool quitWaiting;
};

std::vector<BoxMoment>& BoxMoments() {
  static std::vector<BoxMoment> moments;
  return moments;
}

int WINAPI RecordMessageBoxAndMoment(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  const DDSURFACEDESC& mode = FakeWorld::Installed()->Display().currentMode;
  MSG quit;
  BoxMoments().push_back({FindWindowA(kClassName, kTitle) != nullptr, mode.dwWidth, mode.dwHeight,
                          PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_NOREMOVE) != 0});
  return RecordMessageBox(owner, text, caption, type);
}

// A start-up that fails after the version check says in one message box,
// owned by the host window, what could not be set up and the result's
// name; it shows the box once the display is the desktop's again and no
// quit is waiting, and leaves nothing behind. A driver without IDirectDraw2 keeps its own
// message, alone.
TEST_F(StartupWorldTest, EachFailingStepSaysWhatCouldNotBeSetUp) {
  constexpr char kStart[] = "Quillonde's plug-in could not start: ";
  struct Case {
    const char* name;
    void (*arrange)(FakeWorld& world);
    std::string text;
  };
  const Case cases[] = {
      {"no device",
       [](FakeWorld& world) {
         world.Driver(0).devices.clear();
         FreeCatalogue();
       },
       std::string(kStart) +
           "no display driver offers a Direct3D device that can draw (APPERR_GENERIC)."},
      {"no driver",
       [](FakeWorld& world) {
         world.enumerateResult = DDERR_NODIRECTDRAWSUPPORT;
         FreeCatalogue();
       },
       std::string(kStart) + "the display drivers could not be listed (DDERR_NODIRECTDRAWSUPPORT)."},
      {"DirectDrawCreate",
       [](FakeWorld& world) { world.Driver(0).createResult = DDERR_NODIRECTDRAWHW; },
       std::string(kStart) +
           "DirectDraw could not be started on the display driver (DDERR_NODIRECTDRAWHW)."},
      {"IDirectDraw2", [](FakeWorld& world) { world.Driver(0).refuseDirectDraw2 = true; },
       "This app requires DirectX 5.0"},
      {"IDirect3D2", [](FakeWorld& world) { world.Driver(0).refuseDirect3D2 = true; },
       std::string(kStart) + "the display driver offers no Direct3D (Unknown Error #16386)."},
      {"cooperative level",
       [](FakeWorld&) {
         FakeFailures::Add({"ddraw2", "SetCooperativeLevel", DDERR_EXCLUSIVEMODEALREADYSET});
       },
       std::string(kStart) + "the display could not be taken over for full-screen drawing "
                             "(DDERR_EXCLUSIVEMODEALREADYSET)."},
      {"display mode",
       [](FakeWorld& world) { world.Driver(0).refusedModes = {{640, 480, 16}}; },
       std::string(kStart) + "no display mode could be set (DDERR_UNSUPPORTED)."},
      {"surfaces",
       [](FakeWorld&) { FakeFailures::Add({"ddraw2", "CreateSurface", DDERR_OUTOFVIDEOMEMORY}); },
       std::string(kStart) +
           "the screen's flipping surfaces could not be made (DDERR_OUTOFVIDEOMEMORY)."},
      {"back buffer",
       [](FakeWorld&) { FakeFailures::Add({"primary", "GetAttachedSurface", DDERR_NOTFOUND}); },
       std::string(kStart) + "the back buffer could not be set up (DDERR_NOTFOUND)."},
      {"z-buffer",
       [](FakeWorld&) {
         // The palette step reads the primary's description first.
         FakeFailures::Add({"primary", "GetSurfaceDesc", DDERR_SURFACELOST, 1});
       },
       std::string(kStart) + "the z-buffer could not be set up (DDERR_SURFACELOST)."},
      {"device", [](FakeWorld&) { FakeFailures::Add({"d3d", "CreateDevice", E_OUTOFMEMORY}); },
       std::string(kStart) + "the Direct3D device could not be made (DDERR_OUTOFMEMORY)."},
      {"viewport",
       [](FakeWorld&) { FakeFailures::Add({"viewport", "SetViewport2", DDERR_INVALIDPARAMS}); },
       std::string(kStart) + "the Direct3D viewport could not be set up (DDERR_INVALIDPARAMS)."},
      {"scene",
       [](FakeWorld&) { FailSceneAllocationForTesting(true); },
       std::string(kStart) + "there is not enough memory (DDERR_OUTOFMEMORY)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(BuildCatalogue(), S_OK);
    FakeFailures::Reset();
    c.arrange(world_);
    RecordMessageBoxes();
    g_platform.MessageBoxA = RecordMessageBoxAndMoment;
    BoxMoments().clear();

    EXPECT_EQ(StartPlugin(host_), 0);

    FakeFailures::Reset();
    FailSceneAllocationForTesting(false);
    world_.Driver(0) = FakeWineDriver();
    world_.enumerateResult = DD_OK;
    ASSERT_EQ(ShownMessageBoxes().size(), 1u) << ShownMessageBoxTexts();
    const ShownMessageBox& box = ShownMessageBoxes()[0];
    EXPECT_EQ(box.text, c.text);
    EXPECT_EQ(box.caption, "Error");
    if (box.text != "This app requires DirectX 5.0") {
      EXPECT_EQ(box.owner, host_);
      EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONERROR));
      EXPECT_FALSE(BoxMoments()[0].pluginWindow) << "shown while the plug-in window was up";
      EXPECT_EQ(BoxMoments()[0].width, 1024u) << "shown before the desktop mode was back";
      EXPECT_EQ(BoxMoments()[0].height, 768u);
      EXPECT_FALSE(BoxMoments()[0].quitWaiting) << "a waiting quit would close the box at once";
    }
    ShownMessageBoxes().clear();
    ExpectNothingLeftBehind();
    // The plug-in window's quit, taken off the queue while the box was up,
    // is the host's own: without it the host's loop would never end.
    EXPECT_TRUE(TakeQuitMessage()) << "the quit taken for the box was not put back";
    DrainMessages();
  }
}

// However the window goes (the Exit command, Alt+F4, WM_CLOSE, its owner
// closing), the context forgets its handle with it, so the later quit sends
// nothing to a handle Windows may have given to another window.
TEST_F(StartupWorldTest, TheContextForgetsTheWindowWhenItGoes) {
  struct Case {
    const char* name;
    void (*close)(HWND window, HWND* host);
  };
  const Case cases[] = {
      {"Exit", [](HWND window, HWND*) { SendMessageA(window, WM_COMMAND, IDM_EXIT, 0); }},
      {"Alt+F4", [](HWND window, HWND*) { SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"WM_CLOSE", [](HWND window, HWND*) { SendMessageA(window, WM_CLOSE, 0, 0); }},
      {"the owner closing",
       [](HWND, HWND* host) {
         DestroyWindow(*host);
         *host = nullptr;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (host_ == nullptr) {
      host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                              g_hInstance, nullptr);
    }
    ASSERT_EQ(StartPlugin(host_), 1);
    HWND window = g_hWnd;
    c.close(window, &host_);
    ASSERT_FALSE(IsWindow(window));
    EXPECT_TRUE(TakeQuitMessage());
    EXPECT_EQ(g_hWnd, nullptr);
    ASSERT_NE(g_context, nullptr);
    EXPECT_EQ(g_context->window, nullptr) << "the context keeps the destroyed window's handle";
    EXPECT_EQ(g_context->readyFlags, 0u) << "the context was not torn down";
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();

    // The player's quit.
    EXPECT_TRUE(StopPlugin());
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(g_scene, nullptr);
    DrainMessages();
  }
}

// The live DirectX objects when the plug-in's window received WM_DESTROY,
// seen before its procedure ran (-1: no WM_DESTROY seen).
int g_liveAtDestroy = -1;
std::string g_liveAtDestroyNames;

LRESULT CALLBACK WatchDestroy(int code, WPARAM wParam, LPARAM lParam) {
  const auto* sent = reinterpret_cast<const CWPSTRUCT*>(lParam);
  if (code == HC_ACTION && sent->message == WM_DESTROY && g_liveAtDestroy < 0 &&
      FindWindowA(kClassName, kTitle) == sent->hwnd) {
    g_liveAtDestroy = FakeLive::Count();
    g_liveAtDestroyNames = FakeLive::Describe();
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The window is DirectDraw's exclusive-mode window: whichever way the
// plug-in ends by itself, every DirectX object is released before the
// window is destroyed (Wine's DirectDraw, finding that window destroyed
// under it, leaves memory behind at every quit).
TEST_F(StartupWorldTest, TheDirectXObjectsGoBeforeTheWindow) {
  struct Case {
    const char* name;
    void (*end)(HWND window);
  };
  const Case cases[] = {
      {"the player's quit", [](HWND) { EXPECT_TRUE(StopPlugin()); }},
      {"Escape", [](HWND window) { SendMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0); }},
      {"Exit", [](HWND window) { SendMessageA(window, WM_COMMAND, IDM_EXIT, 0); }},
      {"Alt+F4", [](HWND window) { SendMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0); }},
      {"WM_CLOSE", [](HWND window) { SendMessageA(window, WM_CLOSE, 0, 0); }},
  };
  HHOOK hook = SetWindowsHookExA(WH_CALLWNDPROC, WatchDestroy, nullptr, GetCurrentThreadId());
  ASSERT_NE(hook, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_liveAtDestroy = -1;
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_GT(FakeLive::Count(), 0);
    HWND window = g_hWnd;
    c.end(window);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(g_liveAtDestroy, 0) << "alive when the window was destroyed: "
                                  << g_liveAtDestroyNames;
    StopPlugin();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    TakeQuitMessage();
    DrainMessages();
  }
  UnhookWindowsHookEx(hook);
}

// A caller may leave out either out pointer; what it is not handed is not
// kept: no context holds DirectX objects for nobody.
TEST_F(StartupWorldTest, CreateD3DWindowKeepsNothingItDoesNotHandOut) {
  constexpr char kWindowClass[] = "ZarnD3DWindowUnderTest";
  constexpr char kWindowTitle[] = "window under test";
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = PluginWndProc;
  windowClass.hInstance = g_hInstance;
  windowClass.lpszClassName = kWindowClass;
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  struct Case {
    const char* name;
    bool window, context;
  };
  const Case cases[] = {
      {"the window alone", true, false},
      {"neither", false, false},
      {"both", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND window = nullptr;
    D3DContext* context = nullptr;
    ASSERT_EQ(CreateD3DWindow(0, kWindowClass, kWindowTitle, WS_POPUP, 0, 0, 640, 480, host_,
                              nullptr, g_hInstance, nullptr, c.window ? &window : nullptr,
                              c.context ? &context : nullptr),
              S_OK);
    HWND made = FindWindowA(kWindowClass, kWindowTitle);
    EXPECT_EQ(made != nullptr, c.window) << "a window nobody was handed";
    EXPECT_EQ(window, c.window ? made : nullptr);
    if (made != nullptr) {
      EXPECT_EQ(SendMessageA(made, WM_D3D_GET_CONTEXT, 0, 0), reinterpret_cast<LRESULT>(context));
    }
    if (context != nullptr) {
      EXPECT_TRUE(context->IsReady());
      // Handed out: the caller's to free.
      context->Destroy();
      delete context;
    }
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    if (made != nullptr) DestroyWindow(made);
    TakeQuitMessage();
    DrainMessages();
  }
  UnregisterClassA(kWindowClass, g_hInstance);
}

// A second start-up while an instance runs is refused, also after it has
// brought that instance forward. The stand-in for the running instance has
// its class under another module's instance handle, so the plug-in's own
// class registration would succeed: only the second-instance check can
// refuse the start. The foreground window belongs to this thread, the
// running instance's: a minimized instance is restored all the same, a
// shown one is left alone.
TEST_F(StartupWorldTest, ASecondStartIsRefusedAndRestoresAMinimizedInstance) {
  const HINSTANCE otherModule = GetModuleHandleA("kernel32.dll");
  ASSERT_NE(otherModule, nullptr);
  ASSERT_NE(otherModule, g_hInstance);
  WNDCLASSA standIn = {};
  standIn.lpfnWndProc = StandInProc;
  standIn.hInstance = otherModule;
  standIn.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassA(&standIn), 0);
  struct Case {
    const char* name;
    bool minimized;
    bool foregroundAfter;  // true: the running instance, false: the host
  };
  const Case cases[] = {
      {"minimized", true, true},
      {"shown", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND running = CreateWindowExA(0, kClassName, kTitle, WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX, 0,
                                   0, 200, 100, nullptr, nullptr, otherModule, nullptr);
    ASSERT_NE(running, nullptr);
    ShowWindow(running, c.minimized ? SW_SHOWMINNOACTIVE : SW_SHOWNOACTIVATE);
    ASSERT_EQ(IsIconic(running) != 0, c.minimized);
    ShowWindow(host_, SW_SHOW);
    SetForegroundWindow(host_);
    ASSERT_EQ(GetForegroundWindow(), host_) << "the desktop would not bring the host forward";

    EXPECT_EQ(StartPlugin(host_), 0) << "a second instance started";

    EXPECT_FALSE(IsIconic(running)) << "the running instance was not restored";
    EXPECT_EQ(GetForegroundWindow(), c.foregroundAfter ? running : host_);
    EXPECT_EQ(RunningInstances(), 1) << "a second window";
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(g_scene, nullptr);
    EXPECT_FALSE(ClassRegistered()) << "the plug-in's class was registered";
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
    DestroyWindow(running);
    TakeQuitMessage();
  }
  UnregisterClassA(kClassName, otherModule);
}

// A start-up whose scene cannot be made takes back its window, context and
// class, so the next start-up works.
TEST_F(StartupWorldTest, AStartWithoutASceneLeavesNothingForTheNext) {
  FailSceneAllocationForTesting(true);
  EXPECT_EQ(StartPlugin(host_), 0);
  FailSceneAllocationForTesting(false);
  EXPECT_EQ(ShownMessageBoxes().size(), 1u) << ShownMessageBoxTexts();
  ShownMessageBoxes().clear();
  ExpectNothingLeftBehind();
  TakeQuitMessage();
  DrainMessages();

  ASSERT_EQ(StartPlugin(host_), 1) << "the next start-up was refused";
  EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_IS_READY, 0, 0), 1);
  EXPECT_TRUE(StopPlugin());
}

// Start-up accepts DirectX 5 and later; Windows 95 with DirectX 5 answers
// exactly 0x500.
TEST_F(StartupWorldTest, StartsFromDirectX5On) {
  struct Case {
    const char* name;
    BOOL(WINAPI* version)(OSVERSIONINFOA*);
    bool surface3;  // the probe's primary surface answers for IDirectDrawSurface3
    int started;
  };
  const Case cases[] = {
      {"Windows 95 with DirectX 3 (0x300)", Windows95, false, 0},
      {"Windows 95 with DirectX 5 (0x500)", Windows95, true, 1},
      {"Windows 2000 (0x501)", Windows2000, true, 1},
  };
  g_platform.LoadLibraryA = LoadProbedLibrary;
  g_platform.GetProcAddress = ProbedEntry;
  g_platform.FreeLibrary = FreeProbedLibrary;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_platform.GetVersionExA = c.version;
    ShownMessageBoxes().clear();
    // Only the probe's query: the context asks its own primary nothing.
    if (!c.surface3) FakeFailures::Add({"primary", "QueryInterface", E_NOINTERFACE, 0, 1});
    EXPECT_EQ(StartPlugin(host_), c.started);
    FakeFailures::Reset();
    EXPECT_EQ(ShownMessageBoxes().size(), c.started ? 0u : 1u) << ShownMessageBoxTexts();
    ShownMessageBoxes().clear();
    if (c.started) {
      EXPECT_EQ(SendMessageA(g_hWnd, WM_D3D_IS_READY, 0, 0), 1);
      EXPECT_TRUE(StopPlugin());
      TakeQuitMessage();
    }
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }
}

// A host that calls render and quit on its decoder thread: the frames and
// the shutdown are carried out on the window's thread, which takes them
// while it handles messages. The window, context, scene and class go, and
// the next start-up draws.
TEST_F(StartupWorldTest, AQuitOnAnotherThreadTakesEverythingAway) {
  ASSERT_EQ(StartPlugin(host_), 1);
  HWND window = g_hWnd;
  // Whoever else sends the hand-over's message stops nothing.
  SendMessageA(window, WM_D3D_STOP, 0, 0);
  PostMessageA(window, WM_D3D_STOP, 0, 0);
  DrainMessages();
  ASSERT_TRUE(IsWindow(window)) << "stopped by a message nobody asked for";
  SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  const int flips = FakeJournal::Count("primary", "Flip");

  DecoderThread decoder = {window, 20, FALSE};
  HANDLE thread = CreateThread(nullptr, 0, RenderThenQuit, &decoder, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const bool ended = TakeSentMessagesUntilEnded(thread, 60000);
  CloseHandle(thread);
  ASSERT_TRUE(ended) << "the decoder thread's calls did not come back";

  EXPECT_EQ(FakeJournal::Count("primary", "Flip") - flips, 20) << "frames drawn";
  EXPECT_TRUE(decoder.stopped);
  EXPECT_FALSE(IsWindow(window)) << "the window stays on the screen";
  ExpectNothingLeftBehind();
  EXPECT_TRUE(TakeQuitMessage());

  ASSERT_EQ(StartPlugin(host_), 1) << "the next start-up was refused";
  SendMessageA(g_hWnd, WM_ACTIVATEAPP, TRUE, 0);
  const int before = FakeJournal::Count("primary", "Flip");
  RenderPluginWindow(g_hWnd);
  EXPECT_EQ(FakeJournal::Count("primary", "Flip"), before + 1) << "the next start-up draws nothing";
  EXPECT_TRUE(StopPlugin());
}

// A window's thread that handles no messages while the quit comes (a host
// joining its decoder thread) does not hold the quit for good; the
// shutdown then waits and is carried out as soon as that thread handles
// messages again.
TEST_F(StartupWorldTest, AQuitOnAnotherThreadThatIsNotTakenInTimeIsCarriedOutLater) {
  ASSERT_EQ(StartPlugin(host_), 1);
  HWND window = g_hWnd;
  DecoderThread decoder = {window, 0, TRUE};
  HANDLE thread = CreateThread(nullptr, 0, RenderThenQuit, &decoder, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  const DWORD waited = WaitForSingleObject(thread, 20000);
  if (waited != WAIT_OBJECT_0) TakeSentMessagesUntilEnded(thread, 60000);
  CloseHandle(thread);
  ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the quit waited for good";
  EXPECT_FALSE(decoder.stopped) << "a quit not carried out reported success";
  EXPECT_TRUE(IsWindow(window));

  MSG message;
  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
  EXPECT_FALSE(IsWindow(window)) << "the waiting shutdown was not carried out";
  ExpectNothingLeftBehind();
  EXPECT_TRUE(TakeQuitMessage());
  ASSERT_EQ(StartPlugin(host_), 1) << "the next start-up was refused";
  EXPECT_TRUE(StopPlugin());
}

TEST_F(StartupWorldTest, WithoutAHostTheDesktopIsTheParent) {
  ASSERT_EQ(StartPlugin(nullptr), 1);
  EXPECT_EQ(GetWindow(g_hWnd, GW_OWNER), nullptr);
  EXPECT_TRUE(StopPlugin());
}

// The waits of a quit handed to the window's thread, as the seam sees
// them: the call, and what it answers.
struct HandOffWaits {
  std::vector<DWORD> timeouts;
  std::vector<DWORD> pinFlags;
  // Whether the window's thread takes the shutdown (the first wait).
  bool taken = true;
};

HandOffWaits& Waits() {
  static HandOffWaits waits;
  return waits;
}

// Neither wait blocks: the first reports the shutdown taken (or not), the
// second that it did not finish in time.
DWORD WINAPI RecordHandOffWait(DWORD, const HANDLE*, BOOL, DWORD timeoutMs, DWORD) {
  Waits().timeouts.push_back(timeoutMs);
  return Waits().timeouts.size() == 1 && Waits().taken ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL WINAPI RecordPin(DWORD flags, LPCSTR name, HMODULE* module) {
  Waits().pinFlags.push_back(flags);
  return GetModuleHandleExA(flags & ~GET_MODULE_HANDLE_EX_FLAG_PIN, name, module) &&
         FreeLibrary(*module);
}

// A quit on another thread gives the window's thread at most a second to
// take it (a host may be joining the quitting thread from there without
// pumping), and a shutdown under way many seconds (Wine's own switch back
// to the desktop mode takes about two). When either runs out, the request
// stands and the library is pinned: a host that unloads it meanwhile must
// not leave the window's procedure, which will still carry it out, unloaded.
TEST_F(StartupWorldTest, TheQuitHandOffWaitsWithinItsBoundsAndPinsTheLibrary) {
  for (bool taken : {true, false}) {
    SCOPED_TRACE(taken ? "taken, not finished" : "not taken");
    ASSERT_EQ(StartPlugin(host_), 1);
    HWND window = g_hWnd;
    Waits() = HandOffWaits();
    Waits().taken = taken;
    g_platform.MsgWaitForMultipleObjects = RecordHandOffWait;
    g_platform.GetModuleHandleExA = RecordPin;
    DecoderThread decoder = {window, 0, TRUE};
    HANDLE thread = CreateThread(nullptr, 0, RenderThenQuit, &decoder, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    const DWORD waited = WaitForSingleObject(thread, 10000);
    CloseHandle(thread);
    g_platform.MsgWaitForMultipleObjects = ::MsgWaitForMultipleObjects;
    g_platform.GetModuleHandleExA = ::GetModuleHandleExA;
    ASSERT_EQ(waited, static_cast<DWORD>(WAIT_OBJECT_0)) << "the quit waited for good";

    EXPECT_FALSE(decoder.stopped);
    ASSERT_EQ(Waits().timeouts.size(), taken ? 2u : 1u);
    EXPECT_LE(Waits().timeouts[0], 1000u) << "the window's thread is waited for too long";
    EXPECT_GE(Waits().timeouts[0], 500u) << "a busy window's thread is given up on too soon";
    if (taken) {
      EXPECT_GE(Waits().timeouts[1], 10000u) << "a shutdown under way is given up on too soon";
      EXPECT_LE(Waits().timeouts[1], 60000u);
    }
    ASSERT_EQ(Waits().pinFlags.size(), 1u) << "the library was not held";
    EXPECT_EQ(Waits().pinFlags[0],
              static_cast<DWORD>(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                 GET_MODULE_HANDLE_EX_FLAG_PIN))
        << "the library was held by a reference a host's unload can drop";

    // The request stands and is carried out when this thread next handles
    // messages.
    MSG message;
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);
    EXPECT_FALSE(IsWindow(window)) << "the standing shutdown was not carried out";
    ExpectNothingLeftBehind();
    TakeQuitMessage();
  }
}

// A destruction announced by another process to a hidden window gets
// through (it cannot be told from the real one) and the plug-in forgets its
// window; the quit still ends that window and unregisters the class, and
// the next start-up in the same host starts.
TEST_F(StartupWorldTest, AQuitEndsTheWindowWhateverMessagesCameBefore) {
  for (bool otherThread : {false, true}) {
    SCOPED_TRACE(otherThread ? "quit on another thread" : "quit on the window's thread");
    ASSERT_EQ(StartPlugin(host_), 1);
    HWND window = g_hWnd;
    ShowWindow(window, SW_HIDE);
    SendMessageA(window, WM_DESTROY, 0, 0);
    ASSERT_TRUE(IsWindow(window));
    TakeQuitMessage();

    if (otherThread) {
      DecoderThread decoder = {window, 0, FALSE};
      HANDLE thread = CreateThread(nullptr, 0, RenderThenQuit, &decoder, 0, nullptr);
      ASSERT_NE(thread, nullptr);
      const bool ended = TakeSentMessagesUntilEnded(thread, 60000);
      CloseHandle(thread);
      ASSERT_TRUE(ended) << "the quit did not come back";
      EXPECT_TRUE(decoder.stopped);
    } else {
      EXPECT_TRUE(StopPlugin());
    }
    EXPECT_FALSE(IsWindow(window)) << "the window outlived the quit";
    ExpectNothingLeftBehind();
    TakeQuitMessage();
    ShownMessageBoxes().clear();
    ASSERT_EQ(StartPlugin(host_), 1) << "the next start-up failed: " << ShownMessageBoxTexts();
    EXPECT_TRUE(StopPlugin());
    TakeQuitMessage();
  }
}

// A window of the same class name that another module of the process
// registered is not the plug-in's: a quit leaves it alone.
TEST_F(StartupWorldTest, AQuitLeavesWindowsOfAnotherModulesClassAlone) {
  HINSTANCE other = GetModuleHandleA("kernel32.dll");
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = StandInProc;
  windowClass.hInstance = other;
  windowClass.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND stranger = CreateWindowExA(0, kClassName, "another module's window", WS_POPUP, 0, 0, 10, 10,
                                  nullptr, nullptr, other, nullptr);
  ASSERT_NE(stranger, nullptr);
  StopPlugin();
  EXPECT_TRUE(IsWindow(stranger)) << "the quit destroyed another module's window";
  DestroyWindow(stranger);
  UnregisterClassA(kClassName, other);
}

}  // namespace
