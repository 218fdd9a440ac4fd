#include <gtest/gtest.h>

#include <d3d.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "catalogue/catalogue.h"
#include "d3dcontext/context.h"
#include "diag/log.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"
#include "plugin/kept_choice.h"
#include "plugin/plugin_test_support.h"
#include "plugin/settings_file.h"
#include "plugin/startup.h"
#include "settings_support.h"
#include "ui/resource.h"

namespace {

// The literal is unsigned and its top bit is set, so as an HRESULT it is negative and FAILED holds
// for it.
constexpr HRESULT INJECTED_FAILURE = static_cast<HRESULT>(0x88760999);

// Fills in three fields and leaves the rest, the minor version among them, as the caller had them.
BOOL WINAPI Windows2000(OSVERSIONINFOA* info) {
  info->dwPlatformId = VER_PLATFORM_WIN32_NT;
  info->dwMajorVersion = 5;
  info->dwBuildNumber = 2195;
  return TRUE;
}

// The host's settings folder, which its window names when asked.
std::string g_hostFolder;
// The answer is a pointer into g_hostFolder, good only until that string is assigned again. Sender
// and window share one process, so the address can be used as it comes.
LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER && wParam == 0 && lParam == HOST_QUERY_INI_FOLDER) {
    return reinterpret_cast<LRESULT>(g_hostFolder.c_str());
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<std::string> g_debugLines;
// The text is copied into a string, so the caller may reuse its buffer at once.
void WINAPI RecordDebugLine(LPCSTR text) { g_debugLines.push_back(text); }

int g_replacements = 0;
bool g_refuseReplace = false;
BOOL WINAPI CountingMove(LPCWSTR from, LPCWSTR to, DWORD flags) {
  if (g_refuseReplace) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  ++g_replacements;
  return MoveFileExW(from, to, flags);
}

// What ExpectStart compares a running context with. The driver GUID is pointed to, not copied, so
// it must outlive the record; the tests point at MONITOR_DRIVER_GUID.
struct Started {
  DWORD width, height, bits;
  GUID device;
  const GUID* driver;  // null: the primary driver
};

class KeptStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    g_hostFolder = folder_.path();
    file_ = folder_.Join("Plugins\\vis_zarn.ini");
    CreateDirectoryA(folder_.Join("Plugins").c_str(), nullptr);
    FakeResetAll();
    FreeCatalogue();
    world_.AddWineDriver();
    world_.AddDriver(FakeMonitorDriver());
    world_.Install();
    g_platform.GetVersionExA = Windows2000;
    g_platform.OutputDebugStringA = RecordDebugLine;
    g_platform.MoveFileExW = CountingMove;
    SetLogFilePathForTesting(folder_.Join("debug3d.log").c_str());
    g_debugLines.clear();
    g_replacements = 0;
    g_refuseReplace = false;
    RecordMessageBoxes();
    g_hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = HostProc;
    windowClass.hInstance = g_hInstance;
    windowClass.lpszClassName = "ZarnSettingsHost";
    RegisterClassA(&windowClass);
    host_ = CreateWindowExA(0, "ZarnSettingsHost", "host", WS_POPUP, 700, 600, 100, 100, nullptr,
                            nullptr, g_hInstance, nullptr);
    ASSERT_NE(host_, nullptr);
  }
  void TearDown() override {
    StopPlugin();
    DestroyWindow(host_);
    TakeQuitMessage();
    DrainMessages();
    FreeCatalogue();
    EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();
    world_.Uninstall();
    SetLogFilePathForTesting(nullptr);
    g_hInstance = nullptr;
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  void Keep(const DisplayChoice& choice) { ASSERT_TRUE(WriteSettingsFile(Wide(file_).c_str(), choice)); }

  // Starts, checks what the context took and what was set last, stops.
  void ExpectStart(const Started& expected, size_t noticeLines) {
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_NE(g_context, nullptr);
    ASSERT_TRUE(g_context->IsReady());
    DWORD width = 0, height = 0, bits = 0;
    GetModeParams(g_context->modeInfo, &width, &height, &bits, nullptr);
    EXPECT_EQ(width, expected.width);
    EXPECT_EQ(height, expected.height);
    EXPECT_EQ(bits, expected.bits);
    EXPECT_TRUE(IsEqualGUID(g_context->deviceInfo->guid, expected.device)) << "another device";
    const GUID* driver = DriverGuid(g_context->driverInfo);
    // Whether both are null is compared first, since IsEqualGUID takes references and a primary
    // driver has no GUID to refer to.
    EXPECT_EQ(driver == nullptr, expected.driver == nullptr) << "another driver";
    if (driver != nullptr && expected.driver != nullptr) {
      EXPECT_TRUE(IsEqualGUID(*driver, *expected.driver));
    }
    const auto& sets = world_.Display().modeSets;
    // A kept mode that was tried and refused may stand earlier in the list. Only the last entry
    // tells what the display was left with, so that one must match and have succeeded.
    ASSERT_FALSE(sets.empty());
    EXPECT_EQ(sets.back().width, expected.width);
    EXPECT_EQ(sets.back().bpp, expected.bits);
    EXPECT_EQ(sets.back().result, DD_OK);
    size_t notices = 0;
    for (const std::string& line : g_debugLines) {
      if (line.find("kept display choice") != std::string::npos) ++notices;
    }
    EXPECT_EQ(notices, noticeLines) << "lines about the kept choice";
    EXPECT_TRUE(StopPlugin());
    TakeQuitMessage();
    // Without clearing both lists a second ExpectStart in the same test would count the notices
    // and mode sets of the first.
    world_.Display().modeSets.clear();
    g_debugLines.clear();
  }

  TempFolder folder_;
  std::string file_;
  FakeWorld world_;
  HWND host_ = nullptr;
};

const Started kDefaultStart = {640, 480, 16, HAL_DEVICE_GUID, nullptr};

TEST_F(KeptStartTest, NothingKeptStartsAsAlwaysAndWritesNothing) {
  ExpectStart(kDefaultStart, 0);
  EXPECT_FALSE(Exists(file_)) << "a start without a change wrote the file";
  EXPECT_EQ(g_replacements, 0);
}

TEST_F(KeptStartTest, TheKeptChoiceIsTakenFirst) {
  Keep(PrimaryChoice(IID_IDirect3DRGBDevice, 800, 600, 32));
  ExpectStart({800, 600, 32, IID_IDirect3DRGBDevice, nullptr}, 0);

  DisplayChoice monitor = PrimaryChoice(HAL_DEVICE_GUID, 1024, 768, 16);
  monitor.primaryDriver = false;
  monitor.driverGuid = MONITOR_DRIVER_GUID;
  lstrcpyA(monitor.driverName, MONITOR_DRIVER_NAME);
  Keep(monitor);
  ExpectStart({1024, 768, 16, HAL_DEVICE_GUID, &MONITOR_DRIVER_GUID}, 0);
  // Both replacements come from the two Keep calls; the two starts add none.
  EXPECT_EQ(g_replacements, 2) << "a start without a change wrote the file";
}

// A kept choice that is no longer offered, or that cannot be built, gives
// exactly the start without one, and one line in the log.
TEST_F(KeptStartTest, AStaleChoiceFallsBackToTheDefault) {
  DisplayChoice otherName = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16);
  otherName.primaryDriver = false;
  otherName.driverGuid = MONITOR_DRIVER_GUID;
  lstrcpyA(otherName.driverName, "\\\\.\\DISPLAY3");
  DisplayChoice otherGuid = otherName;
  lstrcpyA(otherGuid.driverName, MONITOR_DRIVER_NAME);
  otherGuid.driverGuid.Data1 ^= 1;
  const GUID gone = {0x11111111, 0x2222, 0x3333, {4, 4, 4, 4, 4, 4, 4, 4}};
  const struct {
    const char* what;
    DisplayChoice kept;
    void (*breakWorld)(FakeWorld&);
  } cases[] = {
      {"a monitor of that GUID with another name", otherName, nullptr},
      {"a driver GUID no longer listed", otherGuid, nullptr},
      {"a device no longer listed", PrimaryChoice(gone, 800, 600, 16), nullptr},
      {"a mode no longer listed", PrimaryChoice(HAL_DEVICE_GUID, 1280, 1024, 16), nullptr},
      {"a mode the device cannot render", PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 8), nullptr},
      {"a mode the display refuses", PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 32),
       [](FakeWorld& w) { w.Driver(0).refusedModes.push_back({800, 600, 32}); }},
      {"a device that cannot be created", PrimaryChoice(IID_IDirect3DRGBDevice, 800, 600, 32),
       [](FakeWorld&) { FakeFailures::Add({"", "CreateDevice", INJECTED_FAILURE}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Keep(c.kept);
    if (c.breakWorld != nullptr) c.breakWorld(world_);
    ExpectStart(kDefaultStart, 1);
    world_.Driver(0).refusedModes.clear();
    FakeFailures::Reset();
  }
  // The stale file stays as it was: nothing changed.
  DisplayChoice still;
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &still));
}

TEST_F(KeptStartTest, DamagedFilesGiveTheDefaultStart) {
  char good[1024];
  ASSERT_GT(FormatSettings(PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 32), good, sizeof(good)), 0u);
  const std::string text = good;
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"truncated", text.substr(0, text.size() - 4)},
      {"binary", std::string("\x7f" "ELF\0\0\x01\x02", 8) + text},
      {"a width out of range", text.substr(0, text.find("Width=")) + "Width=99999\r\nHeight=600\r\nBitsPerPixel=32\r\n"},
      {"a depth of the wrong type", text.substr(0, text.find("BitsPerPixel=")) + "BitsPerPixel=deep\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteWholeFile(file_, c.bytes));
    ExpectStart(kDefaultStart, 0);
  }
  DeleteFileA(file_.c_str());
  ASSERT_TRUE(CreateDirectoryA(file_.c_str(), nullptr));
  {
    SCOPED_TRACE("a directory of that name");
    ExpectStart(kDefaultStart, 0);
  }
  RemoveDirectoryA(file_.c_str());
}

// Each change that succeeds is kept, and the next start takes it.
TEST_F(KeptStartTest, ChangesAreKeptForTheNextStart) {
  ASSERT_EQ(StartPlugin(host_), 1);
  ASSERT_EQ(g_context->ChangeMode(800, 600, 32), 0);
  DisplayChoice kept;
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  EXPECT_TRUE(SameDisplayChoice(kept, PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 32)));

  ASSERT_EQ(g_context->ChangeDevice(&IID_IDirect3DRGBDevice, nullptr), 0);
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  EXPECT_TRUE(SameDisplayChoice(kept, PrimaryChoice(IID_IDirect3DRGBDevice, 800, 600, 32)));

  ASSERT_EQ(g_context->ChangeDriver(&MONITOR_DRIVER_GUID, nullptr, nullptr), 0);
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  EXPECT_FALSE(kept.primaryDriver);
  EXPECT_TRUE(IsEqualGUID(kept.driverGuid, MONITOR_DRIVER_GUID));
  EXPECT_STREQ(kept.driverName, MONITOR_DRIVER_NAME);
  EXPECT_EQ(kept.width, 640u);
  EXPECT_EQ(g_replacements, 3);

  // A change to what is kept already writes nothing; a failed change
  // neither.
  ASSERT_EQ(g_context->ChangeMode(640, 480, 16), 0);
  EXPECT_EQ(g_replacements, 3) << "the same choice was written again";
  FakeFailures::Add({"", "CreateDevice", INJECTED_FAILURE});
  EXPECT_NE(g_context->ChangeMode(800, 600, 16), 0);
  EXPECT_EQ(g_replacements, 3) << "a failed change was kept";
  FakeFailures::Reset();
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();

  ExpectStart({640, 480, 16, IID_IDirect3DRGBDevice, &MONITOR_DRIVER_GUID}, 0);
}

// A change of depth alone is a change: it is kept, and the next start
// comes back at the new depth.
TEST_F(KeptStartTest, AChangeOfDepthAloneIsKept) {
  ASSERT_EQ(StartPlugin(host_), 1);
  ASSERT_EQ(g_context->ChangeMode(800, 600, 16), 0);
  ASSERT_EQ(g_context->ChangeMode(800, 600, 32), 0);
  DisplayChoice kept;
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  EXPECT_EQ(kept.bitsPerPixel, 32u) << "the change of depth was not kept";
  EXPECT_EQ(g_replacements, 2);
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();
  ExpectStart({800, 600, 32, HAL_DEVICE_GUID, nullptr}, 0);
}

// A file that cannot be written keeps nothing and changes nothing else:
// the change stands, the old file stays, and the next change tries again.
TEST_F(KeptStartTest, AnUnwritableFileChangesNothingElse) {
  Keep(PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16));
  const std::string before = ReadWholeFile(file_);
  g_replacements = 0;
  ASSERT_EQ(StartPlugin(host_), 1);
  g_refuseReplace = true;
  ASSERT_EQ(g_context->ChangeMode(1024, 768, 16), 0);
  EXPECT_TRUE(g_context->IsReady());
  EXPECT_EQ(ReadWholeFile(file_), before);
  EXPECT_FALSE(Exists(Beside(file_)));
  EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();

  // What the file holds is still known: going back to it writes nothing,
  // and another change is written.
  g_refuseReplace = false;
  ASSERT_EQ(g_context->ChangeMode(800, 600, 16), 0);
  EXPECT_EQ(g_replacements, 0);
  ASSERT_EQ(g_context->ChangeMode(640, 480, 16), 0);
  EXPECT_EQ(g_replacements, 1);
  DisplayChoice kept;
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  EXPECT_TRUE(SameDisplayChoice(kept, PrimaryChoice(HAL_DEVICE_GUID, 640, 480, 16)));
}

// The user's application-data folder, a folder of the test's own.
std::wstring g_userFolder;
HRESULT WINAPI TestAppData(HWND, int, HANDLE, DWORD, LPWSTR path) {
  lstrcpyW(path, g_userFolder.c_str());
  return g_userFolder.empty() ? E_FAIL : S_OK;
}

// Files under this folder cannot be made, as in a folder the user may not
// write (the tests run with every right the prefix gives).
std::wstring g_unwritable;
HANDLE WINAPI RefuseUnder(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security,
                          DWORD disposition, DWORD flags, HANDLE templateFile) {
  if ((access & GENERIC_WRITE) && !g_unwritable.empty() &&
      CompareStringW(LOCALE_INVARIANT, NORM_IGNORECASE, name,
                     static_cast<int>(g_unwritable.size()), g_unwritable.c_str(),
                     static_cast<int>(g_unwritable.size())) == CSTR_EQUAL) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  return CreateFileW(name, access, share, security, disposition, flags, templateFile);
}

size_t NotKeptLines() {
  size_t lines = 0;
  for (const std::string& line : g_debugLines) {
    if (line.find("could not be kept") != std::string::npos) ++lines;
  }
  return lines;
}

std::string LastNotKeptLine() {
  std::string last;
  for (const std::string& line : g_debugLines) {
    if (line.find("could not be kept") != std::string::npos) last = line;
  }
  return last;
}

class KeptPlaceTest : public KeptStartTest {
 protected:
  void SetUp() override {
    KeptStartTest::SetUp();
    ASSERT_FALSE(user_.path().empty());
    g_userFolder = Wide(user_.path());
    g_unwritable.clear();
    g_platform.SHGetFolderPathW = TestAppData;
    g_platform.CreateFileW = RefuseUnder;
  }
  std::string UserFile() const { return user_.Join("Zarn\\vis_zarn.ini"); }

  TempFolder user_;
};

// When the host's place cannot be written, the choice is kept in the
// user's, and the next start takes it from there.
TEST_F(KeptPlaceTest, WhereTheHostsPlaceCannotBeWrittenTheUsersKeepsIt) {
  ASSERT_TRUE(WriteWholeFile(folder_.Join("a file"), "not a folder"));
  const struct {
    const char* what;
    std::string folder;
    bool unwritable;
  } cases[] = {
      {"a file", folder_.Join("a file"), false},
      {"a folder that is not there", folder_.Join("gone"), false},
      {"a folder the user may not write", folder_.path(), true},
      {"a folder relative to the host's working folder", "Plugins", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_hostFolder = c.folder;
    g_unwritable = c.unwritable ? Wide(c.folder) : L"";
    ASSERT_EQ(StartPlugin(host_), 1);
    ASSERT_EQ(g_context->ChangeMode(800, 600, 32), 0);
    DisplayChoice kept;
    ASSERT_TRUE(ReadSettingsFile(Wide(UserFile()).c_str(), &kept)) << "nothing in the user's place";
    EXPECT_TRUE(SameDisplayChoice(kept, PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 32)));
    EXPECT_FALSE(Exists(file_)) << "written in the host's place all the same";
    EXPECT_FALSE(Exists("Plugins\\Plugins\\vis_zarn.ini")) << "written under the working folder";
    EXPECT_EQ(NotKeptLines(), 0u);
    ASSERT_TRUE(StopPlugin());
    TakeQuitMessage();
    ExpectStart({800, 600, 32, HAL_DEVICE_GUID, nullptr}, 0);
    ASSERT_TRUE(DeleteFileA(UserFile().c_str()));
  }
}

// A record in the user's place stands for the host whose place could not
// be written, or for no host: another host without a record of its own
// starts as the first time.
TEST_F(KeptPlaceTest, TheUsersRecordStandsOnlyForItsHost) {
  CreateDirectoryA(user_.Join("Zarn").c_str(), nullptr);
  const std::wstring otherHost = Wide(folder_.Join("other\\Plugins\\vis_zarn.ini"));
  const DisplayChoice kept = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 32);
  for (const wchar_t* forHost : {otherHost.c_str(), L""}) {
    ASSERT_TRUE(WriteSettingsFile(Wide(UserFile()).c_str(), kept, forHost));
    ExpectStart(kDefaultStart, 0);
  }
  // Its own host's place, named in another case, is its host.
  std::wstring upper = Wide(file_);
  CharUpperW(&upper[0]);
  ASSERT_TRUE(WriteSettingsFile(Wide(UserFile()).c_str(), kept, upper.c_str()));
  ExpectStart({800, 600, 32, HAL_DEVICE_GUID, nullptr}, 0);
}

// The host's place, when it holds a record, comes before the user's.
TEST_F(KeptPlaceTest, TheHostsRecordBeforeTheUsers) {
  Keep(PrimaryChoice(HAL_DEVICE_GUID, 1024, 768, 16));
  CreateDirectoryA(user_.Join("Zarn").c_str(), nullptr);
  ASSERT_TRUE(WriteSettingsFile(Wide(UserFile()).c_str(), PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 32),
                                Wide(file_).c_str()));
  ExpectStart({1024, 768, 16, HAL_DEVICE_GUID, nullptr}, 0);
}

// A choice that can be kept nowhere is said so, once for each change that
// could not be kept; the change itself stands.
TEST_F(KeptPlaceTest, AChoiceKeptNowhereIsSaidInOneLine) {
  g_unwritable = Wide(folder_.path());
  g_userFolder.clear();
  ASSERT_EQ(StartPlugin(host_), 1);
  g_debugLines.clear();
  ASSERT_EQ(g_context->ChangeMode(800, 600, 32), 0);
  EXPECT_TRUE(g_context->IsReady());
  EXPECT_EQ(NotKeptLines(), 1u);
  // The line names the places tried, and the one there was none of.
  const std::string line = LastNotKeptLine();
  EXPECT_NE(line.find(file_), std::string::npos) << line;
  EXPECT_NE(line.find("no application-data folder"), std::string::npos) << line;
  ASSERT_EQ(g_context->ChangeMode(1024, 768, 16), 0);
  EXPECT_EQ(NotKeptLines(), 2u);
  EXPECT_FALSE(Exists(file_));
  EXPECT_TRUE(ShownMessageBoxes().empty()) << ShownMessageBoxTexts();

  // With the user's place unwritable too, the same.
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();
  g_userFolder = Wide(user_.path());
  g_unwritable = Wide(folder_.path().substr(0, folder_.path().find_last_of('\\')));
  g_debugLines.clear();
  ASSERT_EQ(StartPlugin(host_), 1);
  ASSERT_EQ(g_context->ChangeMode(800, 600, 32), 0);
  EXPECT_EQ(NotKeptLines(), 1u);
  EXPECT_NE(LastNotKeptLine().find(UserFile()), std::string::npos) << LastNotKeptLine();
  EXPECT_FALSE(Exists(UserFile()));
}

// The window's client area in screen coordinates.
RECT PluginClient() {
  RECT client = {0, 0, 0, 0};
  GetClientRect(g_hWnd, &client);
  POINT origin = {0, 0};
  ClientToScreen(g_hWnd, &origin);
  return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

// A kept window starts in the window at its place, on the desktop as it
// is; each switch and each move is kept for the next start.
TEST_F(KeptStartTest, TheWindowIsKeptWithItsPlace) {
  DisplayChoice windowed = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16);
  windowed.windowed = true;
  windowed.windowLeft = 120;
  windowed.windowTop = 90;
  windowed.windowWidth = 400;
  windowed.windowHeight = 300;
  Keep(windowed);
  ASSERT_EQ(StartPlugin(host_), 1);
  ASSERT_TRUE(g_context->IsReady());
  EXPECT_TRUE(g_context->IsWindowed());
  EXPECT_TRUE(world_.Display().modeSets.empty()) << "a window sets no display mode";
  const RECT client = PluginClient();
  EXPECT_EQ(client.left, 120);
  EXPECT_EQ(client.top, 90);
  EXPECT_EQ(client.right - client.left, 400);
  EXPECT_EQ(client.bottom - client.top, 300);

  // To full screen: kept so, with the window's place for the way back.
  SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  ASSERT_FALSE(g_context->IsWindowed());
  DisplayChoice kept;
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  DisplayChoice expected = windowed;
  expected.windowed = false;
  EXPECT_TRUE(SameDisplayChoice(kept, expected)) << ReadWholeFile(file_);
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();
  ExpectStart({800, 600, 16, HAL_DEVICE_GUID, nullptr}, 0);

  // Back into the window, moved there: the next start is there.
  ASSERT_EQ(StartPlugin(host_), 1);
  SendMessageA(g_hWnd, WM_COMMAND, IDM_WINDOWED, 0);
  ASSERT_TRUE(g_context->IsWindowed());
  EXPECT_EQ(PluginClient().left, 120);
  RECT outer = {0, 0, 0, 0};
  GetWindowRect(g_hWnd, &outer);
  SetWindowPos(g_hWnd, nullptr, outer.left + 30, outer.top + 20, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageA(g_hWnd, WM_EXITSIZEMOVE, 0, 0);
  ASSERT_TRUE(ReadSettingsFile(Wide(file_).c_str(), &kept));
  EXPECT_TRUE(kept.windowed);
  EXPECT_EQ(kept.windowLeft, 150);
  EXPECT_EQ(kept.windowTop, 110);
  ASSERT_TRUE(StopPlugin());
  TakeQuitMessage();
  ASSERT_EQ(StartPlugin(host_), 1);
  EXPECT_TRUE(g_context->IsWindowed());
  EXPECT_EQ(PluginClient().left, 150);
  EXPECT_EQ(PluginClient().top, 110);
}

// A kept place that lies on no monitor now comes back onto the primary
// one; a size larger than the desktop is held to it.
TEST_F(KeptStartTest, AKeptWindowOffEveryMonitorComesBackOnThePrimary) {
  DisplayChoice windowed = PrimaryChoice(HAL_DEVICE_GUID, 640, 480, 16);
  windowed.windowed = true;
  windowed.windowLeft = 9000;
  windowed.windowTop = -9000;
  windowed.windowWidth = 16000;
  windowed.windowHeight = 300;
  Keep(windowed);
  ASSERT_EQ(StartPlugin(host_), 1);
  ASSERT_TRUE(g_context->IsWindowed());
  const RECT client = PluginClient();
  const POINT centre = {(client.left + client.right) / 2, (client.top + client.bottom) / 2};
  EXPECT_EQ(MonitorFromPoint(centre, MONITOR_DEFAULTTONULL),
            MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
  EXPECT_EQ(client.right - client.left, GetSystemMetrics(SM_CXVIRTUALSCREEN));
  EXPECT_EQ(client.bottom - client.top, 300);
}

}  // namespace
