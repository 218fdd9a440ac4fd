#include <gtest/gtest.h>

#include <shlobj.h>

#include <string>

#include "base/platform.h"
#include "plugin/kept_choice.h"
#include "plugin/settings_file.h"

namespace {

// The host as SendMessageTimeoutA sees it: what it answers to each query
// (the UTF-16 one and the ANSI one), or that it did not answer in time;
// and what it was asked.
struct HostPlay {
  bool answers = true;
  DWORD_PTR wideAnswer = 0;  // 0: a host that does not know the query
  DWORD_PTR answer = 0;
  int queries = 0;
  UINT message = 0, flags = 0, timeout = 0;
  WPARAM wParam = 0;
  LPARAM lastQuery = 0;
} g_host;

LRESULT WINAPI FakeSendMessageTimeout(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT flags,
                                      UINT timeout, PDWORD_PTR result) {
  ++g_host.queries;
  g_host.message = message;
  g_host.wParam = wParam;
  g_host.lastQuery = lParam;
  g_host.flags = flags;
  g_host.timeout = timeout;
  if (!g_host.answers) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  *result = lParam == HOST_QUERY_INI_FOLDER_WIDE ? g_host.wideAnswer
            : lParam == HOST_QUERY_INI_FOLDER    ? g_host.answer
                                                 : 0;
  return 1;
}

bool g_appDataKnown = true;
HRESULT WINAPI FakeAppData(HWND, int folder, HANDLE, DWORD, LPWSTR path) {
  if (!g_appDataKnown || folder != CSIDL_APPDATA) return E_FAIL;
  lstrcpyW(path, L"C:\\users\\me\\AppData\\Roaming");
  return S_OK;
}

const HWND kHost = reinterpret_cast<HWND>(0x1234);
const std::wstring kUserPath = L"C:\\users\\me\\AppData\\Roaming\\Zarn\\vis_zarn.ini";

class KeptPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_host = HostPlay();
    g_appDataKnown = true;
    g_platform.SendMessageTimeoutA = FakeSendMessageTimeout;
    g_platform.SHGetFolderPathW = FakeAppData;
  }
  void TearDown() override { ResetPlatform(); }

  KeptPlaces Places(HWND host) {
    KeptPlaces places;
    lstrcpyW(places.host, L"junk");
    lstrcpyW(places.user, L"junk");
    FindKeptPlaces(host, &places);
    return places;
  }
  std::wstring HostPath(HWND host) { return Places(host).host; }
};

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
  return out;
}

TEST_F(KeptPathTest, TheHostsFolderFirst) {
  static const char folder[] = "C:\\Program Files\\Winamp\\";
  g_host.answer = reinterpret_cast<DWORD_PTR>(folder);
  const KeptPlaces places = Places(kHost);
  EXPECT_EQ(std::wstring(places.host), L"C:\\Program Files\\Winamp\\Plugins\\vis_zarn.ini");
  EXPECT_EQ(std::wstring(places.user), kUserPath);
  EXPECT_EQ(g_host.message, static_cast<UINT>(WM_USER));
  EXPECT_EQ(g_host.wParam, 0u);
  EXPECT_EQ(g_host.lastQuery, 335) << "the ANSI query was not asked after the wide one";
  // A hung host is given up at once, a slow one within a bound.
  EXPECT_NE(g_host.flags & SMTO_ABORTIFHUNG, 0u);
  EXPECT_GT(g_host.timeout, 0u);
  EXPECT_LE(g_host.timeout, 2000u);
}

// The wide answer names any folder, and is taken before the ANSI one; the
// ANSI one is read in the ANSI code page.
TEST_F(KeptPathTest, TheWideAnswerFirstThenTheAnsiOne) {
  static const wchar_t wide[] = L"C:\\h\\dll\x03a9";
  static const char ansi[] = "C:\\h\\M\xfcller";
  g_host.wideAnswer = reinterpret_cast<DWORD_PTR>(wide);
  g_host.answer = reinterpret_cast<DWORD_PTR>(ansi);
  g_host.queries = 0;
  EXPECT_EQ(HostPath(kHost), L"C:\\h\\dll\x03a9\\Plugins\\vis_zarn.ini");
  EXPECT_EQ(g_host.queries, 1) << "asked again after a wide answer";

  g_host.wideAnswer = 0;
  wchar_t expected[MAX_PATH];
  ASSERT_GT(MultiByteToWideChar(CP_ACP, 0, "C:\\h\\M\xfcller\\Plugins\\vis_zarn.ini", -1, expected,
                                MAX_PATH),
            0);
  EXPECT_EQ(HostPath(kHost), expected);

  // A wide answer that cannot be read counts as none.
  g_host.wideAnswer = 1;
  EXPECT_EQ(HostPath(kHost), expected);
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
    const KeptPlaces places = Places(kHost);
    EXPECT_EQ(std::wstring(places.host), L"") << c.what;
    EXPECT_EQ(std::wstring(places.user), kUserPath) << c.what;
  }
  VirtualFree(pages, 0, MEM_RELEASE);

  g_host = HostPlay();
  EXPECT_EQ(Places(nullptr).user, kUserPath) << "no host window";
  EXPECT_EQ(g_host.queries, 0) << "asked a host that is not there";
}

// A folder relative to the host's working folder (or its drive's) would
// put the file wherever the host happens to run: only a drive's or a
// share's whole path is taken.
TEST_F(KeptPathTest, OnlyAWholePathIsTaken) {
  const struct {
    const char* folder;
    const wchar_t* path;  // empty: refused
  } cases[] = {
      {"Winamp", L""},
      {".\\Winamp", L""},
      {"..\\Winamp", L""},
      {"\\Winamp", L""},
      {"C:Winamp", L""},
      {"C:", L""},
      {"\\\\", L""},
      {"\\\\\\share", L""},
      {"1:\\Winamp", L""},
      {"~:\\Winamp", L""},
      {"Cx\\Winamp", L""},
      {"D:\\Winamp", L"D:\\Winamp\\Plugins\\vis_zarn.ini"},
      {"d:\\", L"d:\\Plugins\\vis_zarn.ini"},
      {"\\\\server\\share\\Winamp", L"\\\\server\\share\\Winamp\\Plugins\\vis_zarn.ini"},
  };
  for (const auto& c : cases) {
    g_host.answer = reinterpret_cast<DWORD_PTR>(c.folder);
    EXPECT_EQ(HostPath(kHost), c.path) << c.folder;
  }
}

// The writer needs the file's path and ".new" in MAX_PATH: a folder whose
// file would not leave that room is no place (the user's is taken), down
// to the character.
TEST_F(KeptPathTest, TheWholePathWithTheWritersNameMustFit) {
  const size_t fileLength = lstrlenW(KEPT_HOST_FILE_W);
  const size_t suffixLength = lstrlenW(SETTINGS_BESIDE_SUFFIX);
  for (size_t total : {size_t{MAX_PATH - 2}, size_t{MAX_PATH - 1}, size_t{MAX_PATH},
                       size_t{MAX_PATH + 1}}) {
    // "C:\ffff...", so long that its file and ".new" take 'total' characters.
    const std::string folder = "C:\\" + std::string(total - fileLength - suffixLength - 3, 'f');
    g_host.answer = reinterpret_cast<DWORD_PTR>(folder.c_str());
    const std::wstring path = HostPath(kHost);
    if (total < MAX_PATH) {
      EXPECT_EQ(path.size(), total - suffixLength) << "refused at " << total;
      EXPECT_EQ(Narrow(path), folder + "\\Plugins\\vis_zarn.ini");
    } else {
      EXPECT_EQ(path, L"") << "taken at " << total;
    }
  }
}

// The host's text is read a page at a time, so that one ending just before
// an unreadable page is still found. Under Wine this cannot fail whatever
// the read does: its ReadProcessMemory on the own process reads a
// PAGE_NOACCESS page without failing. The pages are staged all the same,
// for a system where it matters.
TEST_F(KeptPathTest, AFolderEndingAtAPageEdgeIsRead) {
  char* pages = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  DWORD old = 0;
  ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &old));
  const char folder[] = "D:\\Winamp";
  char* at = pages + 4096 - sizeof(folder);
  CopyMemory(at, folder, sizeof(folder));
  g_host.answer = reinterpret_cast<DWORD_PTR>(at);
  EXPECT_EQ(HostPath(kHost), L"D:\\Winamp\\Plugins\\vis_zarn.ini");

  const wchar_t wide[] = L"D:\\Winamp\x03a9";
  wchar_t* wideAt = reinterpret_cast<wchar_t*>(pages + 4096 - sizeof(wide));
  CopyMemory(wideAt, wide, sizeof(wide));
  g_host.wideAnswer = reinterpret_cast<DWORD_PTR>(wideAt);
  EXPECT_EQ(HostPath(kHost), L"D:\\Winamp\x03a9\\Plugins\\vis_zarn.ini");

  // What Wine can show: the zero that ends the first page's part is seen
  // there, whatever follows it (here a page without a zero in reach).
  ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_READWRITE, &old));
  FillMemory(pages + 4096, 4096, 'a');
  EXPECT_EQ(HostPath(kHost), L"D:\\Winamp\x03a9\\Plugins\\vis_zarn.ini") << "the wide answer";
  g_host.wideAnswer = 0;
  CopyMemory(at, folder, sizeof(folder));
  EXPECT_EQ(HostPath(kHost), L"D:\\Winamp\\Plugins\\vis_zarn.ini") << "the ANSI answer";
  VirtualFree(pages, 0, MEM_RELEASE);
}

// A wide text is read by whole characters: two zero bytes that straddle
// two of them ('A' then U+0100) are no end, and the text goes on past a
// page's edge.
TEST_F(KeptPathTest, AWideTextEndsOnlyAtAZeroCharacter) {
  char* pages = static_cast<char*>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(pages, nullptr);
  const wchar_t wide[] = L"D:\\A\x0100mp\\Winamp";
  // "D:\A" and U+0100 before the page's edge, the rest after it.
  wchar_t* at = reinterpret_cast<wchar_t*>(pages + 4096 - 5 * sizeof(wchar_t));
  CopyMemory(at, wide, sizeof(wide));
  g_host.wideAnswer = reinterpret_cast<DWORD_PTR>(at);
  EXPECT_EQ(HostPath(kHost), L"D:\\A\x0100mp\\Winamp\\Plugins\\vis_zarn.ini");
  VirtualFree(pages, 0, MEM_RELEASE);
}

TEST_F(KeptPathTest, NeitherKnownKeepsNothing) {
  g_appDataKnown = false;
  KeptPlaces places = Places(kHost);
  EXPECT_EQ(std::wstring(places.host), L"");
  EXPECT_EQ(std::wstring(places.user), L"");
  // A folder too long for the file's name in it counts as no answer.
  std::string longFolder = "C:\\" + std::string(MAX_PATH - 10, 'f');
  g_host.answer = reinterpret_cast<DWORD_PTR>(longFolder.c_str());
  places = Places(kHost);
  EXPECT_EQ(std::wstring(places.host), L"");
  EXPECT_EQ(std::wstring(places.user), L"");
}

}  // namespace
