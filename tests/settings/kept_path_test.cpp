#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "base/platform.h"
#include "plugin/kept_choice.h"

namespace {

// The host as SendMessageTimeoutA sees it: what it answers, or that it did
// not answer in time; and what it was asked.
struct HostPlay {
  bool answers = true;
  DWORD_PTR answer = 0;
  int queries = 0;
  UINT message = 0, flags = 0, timeout = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
} g_host;

LRESULT WINAPI FakeSendMessageTimeout(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                      UINT timeout, PDWORD_PTR result) {
  ++g_host.queries;
  g_host.message = message;
  g_host.wParam = wParam;
  g_host.lParam = lParam;
  g_host.flags = flags;
  g_host.timeout = timeout;
  if (!g_host.answers) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  *result = g_host.answer;
  return 1;
}

bool g_appDataKnown = true;
HRESULT WINAPI FakeAppData(HWND, int folder, HANDLE, DWORD, LPSTR path) {
  if (!g_appDataKnown || folder != CSIDL_APPDATA) return E_FAIL;
  lstrcpyA(path, "C:\\users\\me\\AppData\\Roaming");
  return S_OK;
}

const HWND kHost = reinterpret_cast<HWND>(0x1234);

class KeptPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = HostPlay();
    g_appDataKnown = true;
    g_platform.SendMessageTimeoutA = FakeSendMessageTimeout;
    g_platform.SHGetFolderPathA = FakeAppData;
  }
  void TearDown() override { ResetPlatform(); }

  std::string Path(HWND host) {
    char path[MAX_PATH] = "junk";
    const bool known = KeptChoicePath(host, path, sizeof(path));
    EXPECT_EQ(known, path[0] != '\0') << path;
    return path;
  }
};

const char kUserPath[] = "C:\\users\\me\\AppData\\Roaming\\Zarn\\vis_zarn.ini";

TEST_F(KeptPathTest, TheHostsFolderFirst) {
  static const char folder[] = "C:\\Program Files\\Winamp\\";
  g_host.answer = reinterpret_cast<DWORD_PTR>(folder);
  EXPECT_EQ(Path(kHost), "C:\\Program Files\\Winamp\\Plugins\\vis_zarn.ini");
  EXPECT_EQ(g_host.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(g_host.wParam, 0u);
  EXPECT_EQ(g_host.lParam, 335);
  // A hung host is given up at once, a slow one within a bound.
  EXPECT_NE(g_host.flags & SMTO_ABORTIFHUNG, 0u);
  EXPECT_GT(g_host.timeout, 0u);
  EXPECT_LE(g_host.timeout, 2000u);
}

// Without a usable answer the file is the user's own, never beside the DLL.
TEST_F(KeptPathTest, WithoutAnAnswerTheUsersApplicationData) {
  // An address that was readable once and is no longer.
  void* gone = VirtualAlloc(nullptr, 4096, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  ASSERT_NE(gone, nullptr);
  ASSERT_TRUE(VirtualFree(gone, 0, MEM_RELEASE));
  // A text that runs on past any path's length: no zero in reach. (Wine
  // reads the address space behind an allocation as zeros, so a text cut
  // off by an unreadable page cannot be played here.)
  char* pages = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  FillMemory(pages, 4096, 'a');
  static const char empty[] = "";
  const struct {
    const char* what;
    bool answers;
    DWORD_PTR answer;
  } cases[] = {
      {"the answer 0", true, 0},
      {"the answer 1", true, 1},
      {"no answer in time (hung)", false, 0},
      {"an address that cannot be read", true, reinterpret_cast<DWORD_PTR>(gone)},
      {"a text without an end", true, reinterpret_cast<DWORD_PTR>(pages + 4096 - MAX_PATH - 8)},
      {"an empty folder", true, reinterpret_cast<DWORD_PTR>(empty)},
  };
  for (const auto& c : cases) {
    g_host.answers = c.answers;
    g_host.answer = c.answer;
    EXPECT_EQ(Path(kHost), kUserPath) << c.what;
  }
  VirtualFree(pages, 0, MEM_RELEASE);

  g_host.queries = 0;
  EXPECT_EQ(Path(nullptr), kUserPath) << "no host window";
  EXPECT_EQ(g_host.queries, 0) << "asked a host that is not there";
}

// A text whose zero lies just before an unreadable page is still found.
TEST_F(KeptPathTest, AFolderEndingAtAPageEdgeIsRead) {
  char* pages = static_cast<char*>(VirtualAlloc(nullptr, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  const char folder[] = "D:\\Winamp";
  char* at = pages + 4096 - sizeof(folder);
  CopyMemory(at, folder, sizeof(folder));
  g_host.answer = reinterpret_cast<DWORD_PTR>(at);
  EXPECT_EQ(Path(kHost), "D:\\Winamp\\Plugins\\vis_zarn.ini");
  VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(KeptPathTest, NeitherKnownKeepsNothing) {
  g_appDataKnown = false;
  EXPECT_EQ(Path(kHost), "");
  // A folder too long for the file's name in it counts as no answer.
  std::string longFolder(MAX_PATH - 10, 'f');
  g_host.answer = reinterpret_cast<DWORD_PTR>(longFolder.c_str());
  EXPECT_EQ(Path(kHost), "");
}

}  // namespace
