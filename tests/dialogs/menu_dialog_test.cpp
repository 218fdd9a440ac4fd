#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "base/platform.h"
#include "dialog_support.h"
#include "fakes/fake_core.h"
#include "fakes/fake_surface.h"
#include "fakes/fake_world.h"
#include "plugin/startup.h"
#include "ui/dialogs.h"
#include "ui/plugin_window.h"
#include "ui/resource.h"

namespace {

BOOL WINAPI Windows2000(OSVERSIONINFOA* info) {
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->dwMajorVersion = 5;
  info->dwBuildNumber = 2195;
  return TRUE;
}

// The plug-in window's messages from its context, in order.
std::vector<UINT> g_contextMessages;
// The context's pause count when each change message came.
std::vector<DWORD> g_pausesAtChange;
WNDPROC g_pluginProc = nullptr;

// When set, the dialog's idle notices reach the plug-in window's procedure
// after the script's step, as they reach it without a script.
bool g_idleToPlugin = false;

LRESULT CALLBACK WatchingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Script().Handle(window, message, wParam, lParam)) {
    if (!(g_idleToPlugin && message == WM_ENTERIDLE)) return 0;
  }
  if (message >= WM_D3D_ATTACH && message <= WM_D3D_DEVICE_CHANGED) {
    g_contextMessages.push_back(message);
    if (message >= WM_D3D_DRIVER_CHANGED && g_context != nullptr) {
      g_pausesAtChange.push_back(g_context->pauseCount);
    }
  }
  return CallWindowProcA(g_pluginProc, window, message, wParam, lParam);
}

std::string Name(UINT message) {
  switch (message) {
    case WM_D3D_ATTACH:
      return "attach";
    case WM_D3D_DETACH:
      return "detach";
    case WM_D3D_DRIVER_CHANGED:
      return "driver changed";
    case WM_D3D_MODE_CHANGED:
      return "mode changed";
    case WM_D3D_DEVICE_CHANGED:
      return "device changed";
    default:
      return std::to_string(message);
  }
}

std::vector<std::string> Names(const std::vector<UINT>& messages) {
  std::vector<std::string> names;
  for (UINT message : messages) names.push_back(Name(message));
  return names;
}

// The whole plug-in on a fake machine (Wine's driver and a second one),
// its window made from the library's resources, the menu commands sent to
// it as the menu sends them.
class MenuDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dll_.module(), nullptr) << dll_.error();
    FakeResetAll();
    FreeCatalogue();
    world_.AddWineDriver();
    AddAcmeDriver(world_);
    world_.Install();
    g_platform.GetVersionExA = Windows2000;
    RecordMessageBoxes();
    g_hInstance = dll_.module();
    host_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 700, 600, 100, 100, nullptr, nullptr,
                            GetModuleHandleA(nullptr), nullptr);
  }

  void TearDown() override {
    Stop();
    DestroyWindow(host_);
    DrainMessages();
    FreeCatalogue();
    EXPECT_EQ(ShownMessageBoxTexts(), "") << "message boxes were shown";
    world_.Uninstall();
    g_hInstance = nullptr;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  void Start() {
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_NE(g_context, nullptr);
    ASSERT_TRUE(g_context->IsReady());
    g_pluginProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(g_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(WatchingProc)));
    g_contextMessages.clear();
    g_pausesAtChange.clear();
    // Rendering also needs the application to be active, which a desktop
    // without input need not grant: that rule is the window's, not ours.
    g_context->runFlags |= RUN_ACTIVE;
  }

  // The plug-in window posts WM_QUIT for the host when it goes; it must
  // not reach the next dialog's loop, which would end at once.
  static void DrainMessages() {
    MSG message;
    for (int i = 0; i < 10000 && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE); ++i) {
      if (message.message == WM_PAINT) ValidateRect(message.hwnd, nullptr);
    }
  }
  static bool Stop() {
    const bool stopped = StopPlugin() != FALSE;
    DrainMessages();
    return stopped;
  }

  int Flips() {
    FakeSurface* primary = world_.Display().Primary();
    return primary != nullptr ? primary->Flips() : -1;
  }

  // Sends a menu command to the plug-in window and runs the steps in the
  // dialog it opens. The first step checks what holds while any dialog is
  // open: the context is paused once and a render call draws nothing.
  void RunCommand(WORD command, std::vector<DialogScript::Step> steps) {
    steps.insert(steps.begin(), [this](HWND) {
      EXPECT_EQ(g_context->pauseCount, 1u) << "while the dialog is open";
      const int flips = Flips();
      RenderPluginWindow(g_hWnd);
      EXPECT_EQ(Flips(), flips) << "a frame was drawn under the dialog";
    });
    Script().Start(g_hWnd, std::move(steps));
    SendMessageA(g_hWnd, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    EXPECT_EQ(Script().Finish(), "");
  }

  ResourceDll dll_;
  FakeWorld world_;
  HWND host_ = nullptr;
};

// Each dialog, after the user's picks and OK or Cancel: which change ran
// (seen in the messages the window gets), the records the context holds,
// the display mode set, and that the context is resumed and draws again.
TEST_F(MenuDialogTest, OkRunsOneChangeAndCancelNone) {
  struct Pick_ {
    int control;
    const char* text;
  };
  struct Case {
    const char* what;
    WORD command;
    std::vector<Pick_> picks;
    int button;
    std::vector<std::string> messages;
    const char* driver;
    const char* device;
    DWORD width, height, bits;
  };
  const char* wine = "display";
  const char* hal = "Wine D3DDevice using WineD3D and OpenGL";
  const Case cases[] = {
      {"a mode",
       IDM_MODES,
       {{IDC_MODE_COMBO, " 800 x  600 x   16"}},
       IDOK,
       {"mode changed"},
       wine,
       hal,
       800,
       600,
       16},
      {"a 32-bit mode",
       IDM_MODES,
       {{IDC_MODE_COMBO, "1024 x  768 x   32"}},
       IDOK,
       {"mode changed"},
       wine,
       hal,
       1024,
       768,
       32},
      {"a device",
       IDM_DEVICES,
       {{IDC_DEVICE_COMBO, "RGB Direct3D emulation"}},
       IDOK,
       {"device changed"},
       wine,
       "RGB Direct3D emulation",
       640,
       480,
       16},
      {"a device and a mode",
       IDM_DEVICES,
       {{IDC_DEVICE_COMBO, "RGB Direct3D emulation"}, {IDC_MODE_COMBO, " 400 x  300 x   32"}},
       IDOK,
       {"device changed"},
       wine,
       "RGB Direct3D emulation",
       400,
       300,
       32},
      {"a driver",
       IDM_DRIVERS,
       {{IDC_DRIVER_COMBO, "Acme Voodoo"}},
       IDOK,
       {"detach", "attach", "driver changed"},
       "Acme Voodoo",
       "Acme Glide",
       640,
       480,
       16},
      {"a driver and its other mode",
       IDM_DRIVERS,
       {{IDC_DRIVER_COMBO, "Acme Voodoo"}, {IDC_MODE_COMBO, " 512 x  384 x   16"}},
       IDOK,
       {"detach", "attach", "driver changed"},
       "Acme Voodoo",
       "Acme Glide",
       512,
       384,
       16},
      {"nothing", IDM_DRIVERS, {}, IDOK, {}, wine, hal, 640, 480, 16},
      {"a driver, cancelled",
       IDM_DRIVERS,
       {{IDC_DRIVER_COMBO, "Acme Voodoo"}},
       IDCANCEL,
       {},
       wine,
       hal,
       640,
       480,
       16},
      {"a mode, cancelled",
       IDM_MODES,
       {{IDC_MODE_COMBO, " 800 x  600 x   16"}},
       IDCANCEL,
       {},
       wine,
       hal,
       640,
       480,
       16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NO_FATAL_FAILURE(Start());
    const size_t modeSetsBefore = world_.Display().modeSets.size();
    RunCommand(c.command, {[&](HWND dialog) {
                             for (const Pick_& pick : c.picks)
                               Pick(dialog, pick.control, pick.text);
                           },
                           [&](HWND dialog) { Click(dialog, c.button); }});
    EXPECT_EQ(Names(g_contextMessages), c.messages);
    // The context was resumed before the change ran.
    EXPECT_EQ(g_pausesAtChange, std::vector<DWORD>(c.messages.empty() ? 0 : 1, 0));
    ASSERT_NE(g_context, nullptr);
    ASSERT_TRUE(g_context->IsReady());
    EXPECT_STREQ(g_context->driverInfo->name, c.driver);
    EXPECT_STREQ(g_context->deviceInfo->description, c.device);
    EXPECT_TRUE(ModeEquals(g_context->modeInfo, c.width, c.height, c.bits));
    const FakeDisplay& display = world_.Display();
    EXPECT_EQ(display.currentMode.dwWidth, c.width);
    EXPECT_EQ(display.currentMode.dwHeight, c.height);
    EXPECT_EQ(display.currentMode.ddpfPixelFormat.dwRGBBitCount, c.bits);
    if (c.messages.empty()) {
      EXPECT_EQ(display.modeSets.size(), modeSetsBefore) << "a mode was set without a change";
    }
    EXPECT_EQ(g_context->pauseCount, 0u);
    g_context->runFlags |= RUN_ACTIVE;
    const int flips = Flips();
    RenderPluginWindow(g_hWnd);
    EXPECT_EQ(Flips(), flips + 1) << "rendering did not resume";
    EXPECT_TRUE(Stop());
  }
}

// Escape and the close box leave the About box open; only OK closes it.
// A change dialog closes on either.
TEST_F(MenuDialogTest, OnlyOkClosesTheAboutBox) {
  ASSERT_NO_FATAL_FAILURE(Start());
  bool stillOpen[2] = {false, false};
  RunCommand(IDM_ABOUT, {[](HWND dialog) { PressEscape(dialog); },
                         [&](HWND dialog) {
                           stillOpen[0] = IsWindowVisible(dialog) != FALSE;
                           ClickCloseBox(dialog);
                         },
                         [&](HWND dialog) {
                           stillOpen[1] = IsWindowVisible(dialog) != FALSE;
                           Click(dialog, IDOK);
                         }});
  EXPECT_TRUE(stillOpen[0]) << "Escape closed the About box";
  EXPECT_TRUE(stillOpen[1]) << "the close box closed the About box";
  EXPECT_EQ(g_context->pauseCount, 0u);

  for (auto close : {PressEscape, ClickCloseBox}) {
    RunCommand(IDM_MODES, {[&](HWND dialog) { close(dialog); }});
    EXPECT_EQ(g_context->pauseCount, 0u);
  }
  EXPECT_TRUE(g_contextMessages.empty());
}

// The About box names the library's version on the maker's line, the
// template's last line; the button and the other line keep their words.
TEST_F(MenuDialogTest, TheAboutBoxPutsTheVersionOnTheMakersLine) {
  ASSERT_NO_FATAL_FAILURE(Start());
  std::vector<std::string> texts;
  std::string button;
  RunCommand(IDM_ABOUT, {[&](HWND dialog) {
               for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
                    child = GetWindow(child, GW_HWNDNEXT)) {
                 char text[128] = "";
                 GetWindowTextA(child, text, sizeof(text));
                 texts.push_back(text);
               }
               char text[128] = "";
               GetWindowTextA(GetDlgItem(dialog, IDOK), text, sizeof(text));
               button = text;
               Click(dialog, IDOK);
             }});
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(button, "OK") << "the button's word was replaced";
  EXPECT_EQ(texts[1], "Plugin for Winamp");
  const std::string& maker = texts.back();
  EXPECT_EQ(maker.rfind("Zarn ", 0), 0u) << "the maker's line is \"" << maker << "\"";
  EXPECT_NE(maker.find(", (C) 2026 Quillonde"), std::string::npos) << maker;
  EXPECT_EQ(maker.find("Plug-in"), std::string::npos) << "the template's line stayed: " << maker;
}

DWORD WINAPI QuitFromAnotherThread(void* param) {
  *static_cast<BOOL*>(param) = StopPlugin();
  return 0;
}

// A quit that a host calls on another thread while a dialog's own modal
// loop runs on the window's thread waits for the loop's end: the window
// that owns the dialog, and the context, stay while the loop handles the
// window's messages (its idle notices among them), and the quit runs once
// the command that opened the dialog has returned.
TEST_F(MenuDialogTest, AQuitFromAnotherThreadWaitsForTheDialogsLoop) {
  ASSERT_NO_FATAL_FAILURE(Start());
  HWND window = g_hWnd;
  BOOL stopped = TRUE;
  bool ended = false;
  bool windowDuringLoop = false, readyDuringLoop = false;
  g_idleToPlugin = true;
  RunCommand(IDM_ABOUT,
             {[&](HWND) {
                HANDLE thread = CreateThread(nullptr, 0, QuitFromAnotherThread, &stopped, 0, nullptr);
                ASSERT_NE(thread, nullptr);
                // Takes what other threads send here (the quit's hand-over)
                // until the quit gives up waiting for this thread.
                const DWORD start = GetTickCount();
                while (!ended && GetTickCount() - start < 20000) {
                  ended = MsgWaitForMultipleObjects(1, &thread, FALSE, 20000, QS_SENDMESSAGE) ==
                          WAIT_OBJECT_0;
                  MSG message;
                  PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
                }
                CloseHandle(thread);
              },
              // The loop has gone round again, the window's idle notice
              // handled on the way.
              [&](HWND) {},
              [&](HWND dialog) {
                windowDuringLoop = IsWindow(window) != FALSE;
                readyDuringLoop = g_context != nullptr && g_context->IsReady();
                Click(dialog, IDOK);
              }});
  g_idleToPlugin = false;
  ASSERT_TRUE(ended) << "the quit did not come back";
  EXPECT_FALSE(stopped) << "a quit not yet carried out reported success";
  EXPECT_TRUE(windowDuringLoop) << "the window was destroyed under the dialog's loop";
  EXPECT_TRUE(readyDuringLoop) << "the context went under the dialog's loop";
  EXPECT_FALSE(IsWindow(window)) << "the waiting quit did not run after the dialog";
  EXPECT_EQ(g_hWnd, nullptr);
  EXPECT_EQ(g_context, nullptr);
}

// Without an instance to take the template from, or without a context,
// no dialog opens and nothing is paused.
TEST_F(MenuDialogTest, NoDialogWithoutInstanceOrContext) {
  ASSERT_NO_FATAL_FAILURE(Start());
  bool opened = false;
  const auto expectNoDialog = [&](const char* what, void (*open)(HWND), HWND window) {
    SCOPED_TRACE(what);
    opened = false;
    Script().Start(window, {[&](HWND dialog) {
                     opened = true;
                     EndDialog(dialog, 0);
                   }});
    open(window);
    Script().Finish();
    EXPECT_FALSE(opened);
    EXPECT_EQ(g_context->pauseCount, 0u);
  };
  const auto about = [](HWND window) { ShowAboutDialog(window); };
  const auto change = [](HWND window) { RunChangeDialog(window, IDD_CHANGE_MODE); };

  HWND bare = CreateScriptOwner(dll_.module());  // no context attached
  expectNoDialog("change dialog, no context", change, bare);
  DestroyWindow(bare);
  expectNoDialog("About box, no window", about, nullptr);
  expectNoDialog("About box, a destroyed window", about, bare);

  const LONG_PTR instance = GetWindowLongPtrA(g_hWnd, GWLP_HINSTANCE);
  SetWindowLongPtrA(g_hWnd, GWLP_HINSTANCE, 0);
  expectNoDialog("change dialog, no instance", change, g_hWnd);
  expectNoDialog("About box, no instance", about, g_hWnd);
  SetWindowLongPtrA(g_hWnd, GWLP_HINSTANCE, instance);
}

}  // namespace
