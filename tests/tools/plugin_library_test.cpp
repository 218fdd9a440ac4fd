#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "host/plugin_library.h"
#include "support/build_path.h"

// The tools' loader of the plug-in: by its wide name in any folder, by an
// ANSI one as a program's arguments come, and one line when there is no
// library.

namespace {

std::wstring ProgramFolder() {
  wchar_t program[MAX_PATH] = L"";
  DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
  while (length > 0 && program[length - 1] != L'\\') --length;
  return std::wstring(program, length);
}

std::wstring WideOf(const std::string& ansi) {
  wchar_t wide[MAX_PATH] = L"";
  MultiByteToWideChar(CP_ACP, 0, ansi.c_str(), -1, wide, MAX_PATH);
  return wide;
}

TEST(PluginLibraryTest, PathsBesideTheProgramKeepItsFolder) {
  EXPECT_EQ(PathBesideProgram(L"vis_zarn.dll"), ProgramFolder() + L"vis_zarn.dll");
  EXPECT_EQ(PathBesideProgram(L"..\\x.dll"), ProgramFolder() + L"..\\x.dll");
  char ansi[MAX_PATH] = "";
  PathBesideProgram("vis_zarn.dll", ansi, sizeof(ansi));
  EXPECT_EQ(WideOf(ansi), ProgramFolder() + L"vis_zarn.dll");
}

// The built library copied into a folder outside the ANSI code page loads
// by its wide name; a name where there is no file gives one line.
TEST(PluginLibraryTest, LoadsByTheWideNameAndSaysWhenThereIsNone) {
  const std::wstring folder = WideOf(BuildPath("tools_dll")) + L"\x03a9";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring copy = folder + L"\\vis_zarn.dll";
  ASSERT_TRUE(CopyFileW(WideOf(BuildPath("vis_zarn.dll")).c_str(), copy.c_str(), FALSE));
  {
    ScopedPluginLibrary library;
    std::string error;
    EXPECT_TRUE(library.Load(copy.c_str(), &error)) << error;
    EXPECT_EQ(library.ModuleCount(), 4);
  }
  {
    ScopedPluginLibrary library;
    std::string error;
    EXPECT_FALSE(library.Load((folder + L"\\none.dll").c_str(), &error));
    EXPECT_NE(error.find("no plug-in library at "), std::string::npos) << error;
    EXPECT_NE(error.find("none.dll"), std::string::npos) << error;
    EXPECT_EQ(library.module, nullptr);
  }
  {
    // By the ANSI name, as the soak and the benchmark pass it.
    ScopedPluginLibrary library;
    std::string error;
    EXPECT_TRUE(library.Load(BuildPath("vis_zarn.dll").c_str(), &error)) << error;
    // A name longer than any path is no library, said in one line.
    ScopedPluginLibrary tooLong;
    error.clear();
    EXPECT_FALSE(tooLong.Load(std::string(2 * MAX_PATH, 'a').c_str(), &error));
    EXPECT_EQ(error.rfind("no plug-in library at ", 0), 0u) << error;
  }
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(folder.c_str());
}

}  // namespace
