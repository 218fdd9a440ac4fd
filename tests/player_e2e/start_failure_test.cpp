#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "demo_run.h"

namespace {

constexpr char kDirect3DKey[] = "Software\\Wine\\Direct3D";

// Switches Wine's Direct3D renderer for the processes started while it
// lives (Wine reads the value when a process loads its Direct3D), and puts
// the value back as it was.
class Direct3DRenderer {
 public:
  explicit Direct3DRenderer(const char* renderer) {
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kDirect3DKey, 0, nullptr, 0, KEY_READ | KEY_WRITE,
                        nullptr, &key_, nullptr) != ERROR_SUCCESS) {
      key_ = nullptr;
      return;
    }
    DWORD size = sizeof(old_) - 1;
    DWORD type = 0;
    had_ = RegQueryValueExA(key_, "renderer", nullptr, &type, reinterpret_cast<BYTE*>(old_),
                            &size) == ERROR_SUCCESS &&
           type == REG_SZ;
    set_ = RegSetValueExA(key_, "renderer", 0, REG_SZ, reinterpret_cast<const BYTE*>(renderer),
                          lstrlenA(renderer) + 1) == ERROR_SUCCESS;
  }
  ~Direct3DRenderer() { Restore(); }
  bool Set() const { return set_; }
  void Restore() {
    if (key_ == nullptr) return;
    if (had_) {
      RegSetValueExA(key_, "renderer", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_),
                     lstrlenA(old_) + 1);
    } else {
      RegDeleteValueA(key_, "renderer");
    }
    RegCloseKey(key_);
    key_ = nullptr;
  }

 private:
  HKEY key_ = nullptr;
  bool had_ = false, set_ = false;
  char old_[64] = {};
};

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof(name));
  return name;
}

// A dialog owned by the player's host window: a message box of the
// player's, whose caption and text it sets once it is made.
bool IsPlayersDialog(HWND window) {
  if (window == nullptr || ClassOf(window) != "#32770") return false;
  HWND owner = GetWindow(window, GW_OWNER);
  return owner != nullptr && ClassOf(owner) == "ZarnHostWindow";
}

std::string CaptionOf(HWND window) {
  char caption[64] = {};
  GetWindowTextA(window, caption, sizeof(caption));
  return caption;
}

HWND g_madeBox = nullptr;

void CALLBACK OnCreate(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  if (object == OBJID_WINDOW && g_madeBox == nullptr && IsPlayersDialog(window)) {
    g_madeBox = window;
  }
}

BOOL CALLBACK FindPlayersDialog(HWND window, LPARAM found) {
  if (!IsPlayersDialog(window)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

std::string BoxText(HWND box) {
  char text[512] = {};
  // A message box's text is its static control 0xFFFF.
  GetDlgItemTextA(box, 0xFFFF, text, sizeof(text));
  return text;
}

// Waits until the player has made its box, at most 'timeoutMs' and not
// past the player's end, handling this thread's messages (Wine tells of the
// windows of other processes only as they are made, with messages), and
// then until the box is up: shown, with its text. Each round of the second
// wait is a message the box's thread answers from its dialog loop.
HWND WaitForErrorBox(HANDLE player, DWORD timeoutMs) {
  g_madeBox = nullptr;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, OnCreate,
                                       0, 0, WINEVENT_OUTOFCONTEXT);
  // A box made before the hook was set.
  EnumWindows(FindPlayersDialog, reinterpret_cast<LPARAM>(&g_madeBox));
  const DWORD start = GetTickCount();
  while (g_madeBox == nullptr) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs) break;
    if (MsgWaitForMultipleObjects(1, &player, FALSE, timeoutMs - elapsed, QS_ALLINPUT) ==
        WAIT_OBJECT_0) {
      break;
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  if (hook != nullptr) UnhookWinEvent(hook);
  HWND box = g_madeBox;
  for (int round = 0; box != nullptr && round < 10000; ++round) {
    if (IsWindowVisible(box) && !BoxText(box).empty()) return box;
    const DWORD elapsed = GetTickCount() - start;
    DWORD_PTR answer = 0;
    if (elapsed >= timeoutMs ||
        SendMessageTimeoutA(box, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs - elapsed, &answer) == 0) {
      break;
    }
  }
  return nullptr;
}

// Under Wine with Direct3D switched off ("no3d"), DirectDraw works and the
// Direct3D device cannot be made: the plug-in's start-up says so in one box
// owned by the player's window, on the desktop in its own mode, and the
// player's window keeps answering; once the box is closed, init has failed
// and the player ends its run as after any failed init.
TEST(StartFailureUnderWine, WithoutDirect3DTheUserIsToldWhyAndThePlayerCarriesOn) {
  const int desktopWidth = GetSystemMetrics(SM_CXSCREEN);
  const int desktopHeight = GetSystemMetrics(SM_CYSCREEN);
  Direct3DRenderer no3d("no3d");
  ASSERT_TRUE(no3d.Set()) << "could not set HKCU\\" << kDirect3DKey << " renderer";

  DemoProcess demo;
  ASSERT_TRUE(demo.Start("--frames 5", "no3d"));
  HWND box = WaitForErrorBox(demo.Handle(), 60000);
  // The player has loaded Direct3D by now: nothing else is to see it.
  no3d.Restore();
  if (box == nullptr) {
    DemoResult result = demo.Wait(0);
    FAIL() << "no error box; the player " << (result.finished ? "ended" : "still ran")
           << "\nstdout:\n" << result.out << "stderr:\n" << result.err;
  }

  EXPECT_EQ(CaptionOf(box), "Error");
  EXPECT_EQ(BoxText(box),
            "Quillonde's plug-in could not start: the Direct3D device could not be made "
            "(DDERR_OUTOFMEMORY).");
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth) << "box shown in the plug-in's mode";
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktopHeight);
  EXPECT_EQ(FindWindowA("ZarnWinampPlugin", nullptr), nullptr) << "plug-in window still there";
  HWND host = GetWindow(box, GW_OWNER);
  DWORD_PTR answer = 0;
  EXPECT_NE(SendMessageTimeoutA(host, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer), 0)
      << "the player's window does not answer while the box is up";

  // The person reading it presses OK.
  PostMessageA(box, WM_COMMAND, IDOK, 0);
  DemoResult result = demo.Wait(60000);
  ASSERT_TRUE(result.finished) << "the player did not end after the box was closed";
  EXPECT_EQ(result.exitCode, 1u) << result.out << result.err;
  EXPECT_NE(result.err.find("zarn_demo: init of \"Nice Oscilloscope\" failed"), std::string::npos)
      << result.err;
  HWND another = nullptr;
  EnumWindows(FindPlayersDialog, reinterpret_cast<LPARAM>(&another));
  EXPECT_EQ(another, nullptr) << "a second box";
}

}  // namespace
