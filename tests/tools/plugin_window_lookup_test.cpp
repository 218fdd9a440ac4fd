/*
 * Tries FindPluginWindow on real windows that are created but never shown. The fixture registers
 * two classes in the test program itself, so no plug-in has to be loaded. Each test destroys its
 * windows as it goes, and TearDown takes those of a test that stopped early. The last test holds a
 * window on a second thread, with one event to say it exists and another to let it go.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "host/plugin_ids.h"

// The host's lookup of the plug-in window takes the window its own thread's
// init made, whatever its title, and nothing else.

namespace {

constexpr char kOtherClass[] = "ZarnLookupTestHost";

class PluginWindowLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {kPluginWindowClass, kOtherClass}) {
      WNDCLASSA windowClass = {};
      windowClass.lpfnWndProc = DefWindowProcA;
      windowClass.hInstance = GetModuleHandleA(nullptr);
      windowClass.lpszClassName = name;
      ASSERT_NE(RegisterClassA(&windowClass), 0) << name;
    }
  }
  void TearDown() override {
    // Windows go before their classes: UnregisterClassA fails while a window of the class exists,
    // and the class left behind would make the next SetUp's registration fail.
    for (HWND window : windows_) DestroyWindow(window);
    UnregisterClassA(kPluginWindowClass, GetModuleHandleA(nullptr));
    UnregisterClassA(kOtherClass, GetModuleHandleA(nullptr));
  }
  HWND Make(const char* className, const char* title) {
    HWND window = CreateWindowExA(0, className, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    EXPECT_NE(window, nullptr);
    windows_.push_back(window);
    return window;
  }
  std::vector<HWND> windows_;
};

TEST_F(PluginWindowLookup, TakesThisThreadsWindowOfThePluginsClassWhateverItsTitle) {
  for (const char* title : {kPluginWindowTitle, "renamed by another program", ""}) {
    // A decoy with the right title and the wrong class, which a lookup by title alone could take.
    HWND host = Make(kOtherClass, kPluginWindowTitle);
    HWND window = Make(kPluginWindowClass, title);
    EXPECT_EQ(FindPluginWindow(), window) << "title \"" << title << "\"";
    DestroyWindow(window);
    DestroyWindow(host);
    // The handles are already destroyed; forgetting them keeps TearDown from destroying them
    // again.
    windows_.clear();
  }
}

// Classes whose names begin with the plug-in's, or are a part of it, are
// other classes: the host would post its keys to another program's window.
TEST_F(PluginWindowLookup, LeavesWindowsOfOtherClasses) {
  const std::string own = kPluginWindowClass;
  // For a class named "Abc" these would be "AbcX", "AbcXY" and "Ab", so a comparison cut short at
  // either name's length is caught.
  for (const std::string& name : {std::string(kOtherClass), own + "X", own + "XY",
                                  own.substr(0, own.size() - 1)}) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = DefWindowProcA;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name.c_str();
    // SetUp has registered kOtherClass already and a second registration would fail, so it is
    // skipped here and its removal is left to TearDown.
    const bool registered = name == kOtherClass || RegisterClassA(&windowClass) != 0;
    ASSERT_TRUE(registered) << name;
    HWND window = Make(name.c_str(), kPluginWindowTitle);
    EXPECT_EQ(FindPluginWindow(), nullptr) << "took a window of class \"" << name << "\"";
    DestroyWindow(window);
    windows_.clear();
    if (name != kOtherClass) UnregisterClassA(name.c_str(), GetModuleHandleA(nullptr));
  }
}

// Shared by the test and its second thread. The thread fills in window before it signals made, so
// the test reads window only after that wait.
struct OtherThread {
  HANDLE made = nullptr;
  HANDLE done = nullptr;
  HWND window = nullptr;
};

DWORD WINAPI MakeWindowAndWait(void* argument) {
  auto* other = static_cast<OtherThread*>(argument);
  other->window = CreateWindowExA(0, kPluginWindowClass, kPluginWindowTitle, WS_POPUP, 0, 0, 10,
                                  10, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  SetEvent(other->made);
  // Windows destroys a thread's windows when the thread ends, so the thread has to stay until the
  // lookup is over. The limit of ten seconds ends it even if done is never signalled.
  WaitForSingleObject(other->done, 10000);
  // Only the thread that created a window can destroy it, which is why this one is not made
  // through Make.
  if (other->window != nullptr) DestroyWindow(other->window);
  return 0;
}

// A window of the plug-in's class and title made on another thread of this
// process is not the one this thread's init made.
TEST_F(PluginWindowLookup, LeavesWindowsOfOtherThreads) {
  OtherThread other;
  other.made = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  other.done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE thread = CreateThread(nullptr, 0, MakeWindowAndWait, &other, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_EQ(WaitForSingleObject(other.made, 10000), WAIT_OBJECT_0);
  ASSERT_NE(other.window, nullptr);
  EXPECT_EQ(FindPluginWindow(), nullptr);
  // Shows that the window can be found at this moment, so the null result above comes from the
  // thread it belongs to.
  EXPECT_EQ(FindAnyPluginWindow(), other.window);
  SetEvent(other.done);
  // The thread uses the events and the structure on this stack until it ends, so both must outlast
  // it.
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  CloseHandle(other.made);
  CloseHandle(other.done);
}

}  // namespace
