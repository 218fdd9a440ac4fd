#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "base/platform.h"
#include "fakes/fake_core.h"
#include "plugin/startup.h"
#include "plugin_test_support.h"
#include "scene/scene.h"

namespace {

constexpr char kClassName[] = "ZarnWinampPlugin";
constexpr char kTitle[] = "Zarn Plug-in";

// Read by FakeGetVersion at each call, so a test can change the reported system between two
// start-ups.
OSVERSIONINFOA g_version = {};
BOOL g_versionAnswers = TRUE;

BOOL WINAPI FakeGetVersion(OSVERSIONINFOA* info) {
  if (!g_versionAnswers) return FALSE;
  *info = g_version;
  return TRUE;
}

HMODULE WINAPI NoLibrary(LPCSTR) {
  return nullptr;
}

HRESULT WINAPI NoDirectDraw(GUID*, IDirectDraw** out, IUnknown*) {
  if (out != nullptr) *out = nullptr;
  return DDERR_NODIRECTDRAWHW;
}

HRESULT WINAPI NoDrivers(LPDDENUMCALLBACKA, void*) {
  return DDERR_NODIRECTDRAWHW;
}

// Also turns g_versionAnswers back on, so a test that wants the version query to fail must clear
// that flag after this call.
void PlayWindows(DWORD platform, DWORD major, DWORD build) {
  g_versionAnswers = TRUE;
  g_version = {};
  // FakeGetVersion copies the whole structure over the caller's, size field included, so the size
  // has to be valid here too.
  g_version.dwOSVersionInfoSize = sizeof(g_version);
  g_version.dwPlatformId = platform;
  g_version.dwMajorVersion = major;
  g_version.dwBuildNumber = build;
}

// Asks with the module handle rather than g_hInstance, so the answer still holds in the test that
// sets g_hInstance to null.
bool ClassRegistered() {
  WNDCLASSA found;
  return GetClassInfoA(GetModuleHandleA(nullptr), kClassName, &found) != 0;
}

LRESULT CALLBACK StandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcA(window, message, wParam, lParam);
}

class StartupTest : public ::testing::Test {
 protected:
  // The entry points are replaced after ResetPlatform, so that the reset cannot undo them.
  void SetUp() override {
    FakeResetAll();
    ResetPlatform();
    FreeCatalogue();
    RecordMessageBoxes();
    g_platform.GetVersionExA = FakeGetVersion;
    // Windows 2000: DirectX 5 or later without any test.
    PlayWindows(VER_PLATFORM_WIN32_NT, 5, 2195);
    // No display driver at all: a context cannot be built.
    g_platform.DirectDrawEnumerateA = NoDrivers;
    g_platform.DirectDrawEnumerateExA = nullptr;
    g_platform.DirectDrawCreate = NoDirectDraw;
    g_hInstance = GetModuleHandleA(nullptr);
  }

  // StopPlugin comes first, while g_hInstance and the fakes are still in place. The quit and other
  // queued messages are then removed, because the next test runs on the same thread and would
  // receive them. Live objects are counted last, when everything has had its chance to be
  // released.
  void TearDown() override {
    StopPlugin();
    ResetPlatform();
    FreeCatalogue();
    TakeQuitMessage();
    DrainMessages();
    g_hInstance = nullptr;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  // What every failed start-up must leave: nothing of its own.
  void ExpectNothingOfItsOwn() {
    EXPECT_EQ(g_hWnd, nullptr);
    EXPECT_EQ(g_context, nullptr);
    EXPECT_EQ(g_scene, nullptr);
  }
};

TEST_F(StartupTest, RefusesWithoutAnInstanceHandle) {
  g_hInstance = nullptr;
  EXPECT_EQ(StartPlugin(nullptr), 0);
  ExpectNothingOfItsOwn();
  // This refusal is silent, unlike the one for an old DirectX.
  EXPECT_TRUE(ShownMessageBoxes().empty());
  EXPECT_FALSE(ClassRegistered());
}

TEST_F(StartupTest, RefusesOldDirectXWithItsMessage) {
  struct Case {
    const char* name;
    bool answers;
    DWORD platform, major, build;
  };
  const Case cases[] = {
      {"no version information", false, 0, 0, 0},
      {"Windows NT 3.51", true, VER_PLATFORM_WIN32_NT, 3, 1057},
      {"Windows NT 4.0", true, VER_PLATFORM_WIN32_NT, 4, 1381},
      {"Windows 95 without DirectDraw", true, VER_PLATFORM_WIN32_WINDOWS, 4, 950},
  };
  // Windows 95's version number alone does not settle which DirectX is present; with no library to
  // load, the probe finds none.
  g_platform.LoadLibraryA = NoLibrary;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShownMessageBoxes().clear();
    PlayWindows(c.platform, c.major, c.build);
    // Must follow PlayWindows, which sets the flag to TRUE.
    g_versionAnswers = c.answers;
    EXPECT_EQ(StartPlugin(nullptr), 0);
    // An assertion that stops the test, since the lines below index element 0.
    ASSERT_EQ(ShownMessageBoxes().size(), 1u);
    EXPECT_EQ(ShownMessageBoxes()[0].owner, nullptr);
    EXPECT_EQ(ShownMessageBoxes()[0].text,
              "This App requires DX 5.0 or greater\r\nin order to run.");
    EXPECT_EQ(ShownMessageBoxes()[0].caption, "Error");
    EXPECT_EQ(ShownMessageBoxes()[0].type, static_cast<UINT>(MB_OK));
    ExpectNothingOfItsOwn();
    EXPECT_FALSE(ClassRegistered());
  }
}

// A running instance is found by class and title; the second start-up
// creates nothing and brings the running one back when it is iconic.
TEST_F(StartupTest, RefusesASecondInstance) {
  WNDCLASSA standIn = {};
  standIn.lpfnWndProc = StandInProc;
  standIn.hInstance = GetModuleHandleA(nullptr);
  standIn.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassA(&standIn), 0);
  // Needs both the plug-in's class and its title to be taken for a running instance.
  HWND running = CreateWindowExA(0, kClassName, kTitle, WS_POPUP | WS_CAPTION | WS_MINIMIZEBOX, 0,
                                 0, 200, 100, nullptr, nullptr, standIn.hInstance, nullptr);
  ASSERT_NE(running, nullptr);
  ShowWindow(running, SW_SHOWMINNOACTIVE);
  ASSERT_TRUE(IsIconic(running));

  EXPECT_EQ(StartPlugin(nullptr), 0);

  ExpectNothingOfItsOwn();
  EXPECT_TRUE(ShownMessageBoxes().empty());
  EXPECT_FALSE(IsIconic(running)) << "the running instance was not restored";
  EXPECT_EQ(FindWindowExA(nullptr, running, kClassName, nullptr), nullptr) << "a second window";
  // The window goes first: Windows refuses to unregister a class that still has windows.
  DestroyWindow(running);
  UnregisterClassA(kClassName, standIn.hInstance);
}

// When the class cannot be registered (here: someone else holds the name),
// start-up fails, says so, and leaves that registration alone.
TEST_F(StartupTest, FailsWhenTheClassCannotBeRegistered) {
  WNDCLASSA standIn = {};
  standIn.lpfnWndProc = StandInProc;
  standIn.hInstance = GetModuleHandleA(nullptr);
  standIn.lpszClassName = kClassName;
  // Same name and same module as the plug-in's own class, so its registration fails with Win32
  // error 1410, the number in the expected text. No window is created, so the second-instance
  // check finds nothing and start-up gets as far as registering.
  ASSERT_NE(RegisterClassA(&standIn), 0);

  EXPECT_EQ(StartPlugin(nullptr), 0);

  ExpectNothingOfItsOwn();
  ASSERT_EQ(ShownMessageBoxes().size(), 1u) << ShownMessageBoxTexts();
  EXPECT_EQ(ShownMessageBoxes()[0].text,
            "Quillonde's plug-in could not start: its window class could not be registered "
            "(Unknown Error #1410).");
  EXPECT_EQ(FindWindowA(kClassName, nullptr), nullptr);
  WNDCLASSA found;
  ASSERT_TRUE(GetClassInfoA(standIn.hInstance, kClassName, &found))
      << "someone else's class removed";
  EXPECT_EQ(found.lpfnWndProc, &StandInProc);
  UnregisterClassA(kClassName, standIn.hInstance);
}

// The player calls no quit after a failed init, so the failed start-up
// itself destroys its window and unregisters the class: the next one fails
// for the same reason, not at class registration, and says that reason.
TEST_F(StartupTest, ContextFailureLeavesNothingBehind) {
  for (int attempt = 1; attempt <= 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_EQ(StartPlugin(nullptr), 0);
    ExpectNothingOfItsOwn();
    EXPECT_EQ(FindWindowA(kClassName, kTitle), nullptr) << "window left behind";
    EXPECT_FALSE(ClassRegistered()) << "class left registered";
    // Unlike the window, context and scene globals, the cursor remains set after the failure.
    EXPECT_NE(g_arrowCursor, nullptr);
    ASSERT_EQ(ShownMessageBoxes().size(), 1u) << ShownMessageBoxTexts();
    EXPECT_EQ(ShownMessageBoxes()[0].text,
              "Quillonde's plug-in could not start: the display drivers could not be listed "
              "(DDERR_NODIRECTDRAWHW).");
    // Lets the second attempt be held to exactly one box of its own.
    ShownMessageBoxes().clear();
  }
}

TEST_F(StartupTest, CreateD3DWindowRejectsAMissingClassName) {
  // The value 1 is a marker, never dereferenced: finding it unchanged shows that a failed call
  // writes nothing to the out pointers, not even null.
  HWND window = reinterpret_cast<HWND>(1);
  D3DContext* context = reinterpret_cast<D3DContext*>(1);
  EXPECT_EQ(CreateD3DWindow(0, nullptr, kTitle, WS_POPUP, 0, 0, 640, 480, nullptr, nullptr, nullptr,
                            nullptr, &window, &context),
            E_INVALIDARG);
  EXPECT_EQ(window, reinterpret_cast<HWND>(1));
  EXPECT_EQ(context, reinterpret_cast<D3DContext*>(1));
}

TEST_F(StartupTest, CreateD3DWindowFailsWhenTheWindowCannotBeMade) {
  HWND window = reinterpret_cast<HWND>(1);
  D3DContext* context = reinterpret_cast<D3DContext*>(1);
  // The class name is not registered, so window creation fails before any context could be handed
  // out.
  EXPECT_EQ(CreateD3DWindow(0, "NoSuchWindowClass", kTitle, WS_POPUP, 0, 0, 640, 480, nullptr,
                            nullptr, nullptr, nullptr, &window, &context),
            E_FAIL);
  EXPECT_EQ(window, reinterpret_cast<HWND>(1));
  EXPECT_EQ(context, reinterpret_cast<D3DContext*>(1));
}

// No class was registered, so StopPlugin returns false; the second call shows that repeating it
// changes nothing.
TEST_F(StartupTest, ShutdownWithoutStartupOnlyFailsToUnregister) {
  EXPECT_FALSE(StopPlugin());
  EXPECT_FALSE(StopPlugin());
  ExpectNothingOfItsOwn();
}

// Not a test of its own: run in a second process by the test below (which
// sets the variable), it holds a window of the plug-in's class and title,
// registered with this program's module as a second host of the same
// library registers it (a library loads at the same address in each
// process), until it is told to go.
constexpr char kHoldVariable[] = "ZARN_HOLD_PLUGIN_WINDOW";

TEST(ForeignPluginWindowHolder, HoldsAPluginWindowWhenAsked) {
  char names[128] = "";
  if (GetEnvironmentVariableA(kHoldVariable, names, sizeof(names)) == 0) {
    GTEST_SKIP() << "only run by OwnPluginWindow's test";
  }
  const std::string made = std::string(names) + "_made", go = std::string(names) + "_go";
  HANDLE madeEvent = OpenEventA(EVENT_MODIFY_STATE, FALSE, made.c_str());
  HANDLE goEvent = OpenEventA(SYNCHRONIZE, FALSE, go.c_str());
  ASSERT_NE(madeEvent, nullptr);
  ASSERT_NE(goEvent, nullptr);
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = StandInProc;
  windowClass.hInstance = GetModuleHandleA(nullptr);
  windowClass.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  HWND window = CreateWindowExA(0, kClassName, kTitle, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  SetEvent(madeEvent);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < 30000 &&
         MsgWaitForMultipleObjects(1, &goEvent, FALSE, 30000, QS_ALLINPUT) != WAIT_OBJECT_0) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  DestroyWindow(window);
  UnregisterClassA(kClassName, windowClass.hInstance);
  CloseHandle(madeEvent);
  CloseHandle(goEvent);
}

int g_stopWaits = 0;
DWORD WINAPI CountStopWait(DWORD, const HANDLE*, BOOL, DWORD, DWORD) {
  ++g_stopWaits;
  return WAIT_TIMEOUT;
}

// A quit with no window on record looks for this library's window that
// was left behind, in this process only: another process's window of the
// same class and module (a second player with the plug-in) is not handed
// the quit, and stays.
TEST_F(StartupTest, AQuitLeavesAnotherProcesssPluginWindowAlone) {
  char names[64];
  wsprintfA(names, "zarn_hold_%lu", GetCurrentProcessId());
  HANDLE made = CreateEventA(nullptr, TRUE, FALSE, (std::string(names) + "_made").c_str());
  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, (std::string(names) + "_go").c_str());
  ASSERT_NE(made, nullptr);
  ASSERT_NE(go, nullptr);
  char program[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(nullptr, program, sizeof(program)), 0u);
  std::string line = std::string("\"") + program +
                     "\" --gtest_filter=ForeignPluginWindowHolder.* --gtest_color=no";
  SetEnvironmentVariableA(kHoldVariable, names);
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION child = {};
  const BOOL started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr,
                                      nullptr, &startup, &child);
  SetEnvironmentVariableA(kHoldVariable, nullptr);
  ASSERT_TRUE(started);
  HANDLE waits[2] = {made, child.hProcess};
  ASSERT_EQ(WaitForMultipleObjects(2, waits, FALSE, 30000), WAIT_OBJECT_0)
      << "the other process made no window";
  HWND foreign = FindWindowA(kClassName, kTitle);
  ASSERT_NE(foreign, nullptr);
  DWORD owner = 0;
  GetWindowThreadProcessId(foreign, &owner);
  EXPECT_EQ(owner, child.dwProcessId);
  // What makes the process's own check needed: the module is the same.
  EXPECT_EQ(reinterpret_cast<HINSTANCE>(GetClassLongPtrA(foreign, GCLP_HMODULE)), g_hInstance);

  // This process has the class registered and no window on record.
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = StandInProc;
  windowClass.hInstance = g_hInstance;
  windowClass.lpszClassName = kClassName;
  ASSERT_NE(RegisterClassA(&windowClass), 0);
  ASSERT_EQ(g_hWnd, nullptr);
  g_stopWaits = 0;
  g_platform.MsgWaitForMultipleObjects = CountStopWait;
  EXPECT_TRUE(StopPlugin());
  EXPECT_EQ(g_stopWaits, 0) << "the quit was handed to another process's window";
  EXPECT_FALSE(ClassRegistered());
  EXPECT_TRUE(IsWindow(foreign));

  SetEvent(go);
  EXPECT_EQ(WaitForSingleObject(child.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeProcess(child.hProcess, &code);
  EXPECT_EQ(code, 0u) << "the other process failed";
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  CloseHandle(made);
  CloseHandle(go);
}

}  // namespace
