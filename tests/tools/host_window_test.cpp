#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/host_window.h"
#include "plugin/kept_choice.h"

// The host window's answers to the plug-in's query for its settings
// folder: the folder in UTF-16 to the wide query, in the ANSI code page to
// the other one, and no near name where the code page cannot name it.

namespace {

std::string Ansi(const wchar_t* text) {
  char out[MAX_PATH] = "";
  WideCharToMultiByte(CP_ACP, 0, text, -1, out, sizeof(out), nullptr, nullptr);
  return out;
}

bool Nameable(const wchar_t* text) {
  BOOL lost = FALSE;
  char ansi[MAX_PATH];
  WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text, -1, ansi, sizeof(ansi), nullptr, &lost);
  return !lost;
}

class HostWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = CreateHostWindow(GetModuleHandleA(nullptr));
    ASSERT_NE(window_, nullptr);
  }
  void TearDown() override {
    SetHostIniFolder(nullptr);
    if (window_ != nullptr) DestroyWindow(window_);
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
  }
  LRESULT Ask(LPARAM query) { return SendMessageA(window_, WM_USER, 0, query); }
  HWND window_ = nullptr;
};

TEST_F(HostWindowTest, AnswersTheFolderInEachFormTheCodePageAllows) {
  const wchar_t* const folders[] = {L"C:\\h\\Winamp", L"C:\\h\\M\x00fcller", L"C:\\h\\dll\x03a9"};
  for (const wchar_t* folder : folders) {
    SCOPED_TRACE(Ansi(folder));
    SetHostIniFolder(folder);
    const LRESULT wide = Ask(HOST_QUERY_INI_FOLDER_WIDE);
    ASSERT_NE(wide, 0);
    EXPECT_EQ(std::wstring(reinterpret_cast<const wchar_t*>(wide)), folder);
    const LRESULT narrow = Ask(HOST_QUERY_INI_FOLDER);
    if (!Nameable(folder)) {
      EXPECT_EQ(narrow, 0) << "a near name for a folder the code page cannot name";
    } else {
      ASSERT_NE(narrow, 0);
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(narrow)), Ansi(folder));
    }
  }
  // The code page of this prefix names U+00FC and not U+03A9: both kinds
  // were tried above.
  EXPECT_TRUE(Nameable(L"\x00fc"));
  EXPECT_FALSE(Nameable(L"\x03a9"));
  EXPECT_EQ(Ask(HOST_QUERY_INI_FOLDER + 1), 0) << "answered another query";
}

// Without a folder named, a throwaway one of its own, removed with what
// the plug-in kept there when the window goes.
TEST_F(HostWindowTest, WithoutAFolderAThrowawayOneGoesWithTheWindow) {
  SetHostIniFolder(nullptr);
  const LRESULT wide = Ask(HOST_QUERY_INI_FOLDER_WIDE);
  ASSERT_NE(wide, 0);
  const std::wstring folder = reinterpret_cast<const wchar_t*>(wide);
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  ASSERT_TRUE(CreateDirectoryW((folder + L"\\Plugins").c_str(), nullptr));
  HANDLE file = CreateFileW((folder + KEPT_HOST_FILE_W).c_str(), GENERIC_WRITE, 0, nullptr,
                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  CloseHandle(file);
  DestroyWindow(window_);
  window_ = nullptr;
  EXPECT_EQ(GetFileAttributesW(folder.c_str()), INVALID_FILE_ATTRIBUTES) << "the folder stayed";
}

}  // namespace
