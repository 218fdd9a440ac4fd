// The setup program that scripts/package ships, run silently under Wine
// against stand-in player folders that each test builds: where it finds the
// player, what it copies, what it does to winamp.ini, the entry it writes,
// and that its uninstaller takes back exactly what it added.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "installer_world.h"

namespace {

const char kRoot[] = "C:\\zarn_setup_test";
const char kPlayer[] = "C:\\zarn_setup_test\\Winamp";
const char kUninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\vis_zarn";
const char kPlayerUninstallKey[] =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Winamp";
const char kPlayerKey[] = "Software\\Winamp";
constexpr DWORD kRunTimeoutMs = 60000;
constexpr DWORD kExitFailed = 2;
constexpr DWORD kExitNoPlayer = 3;
constexpr DWORD kExitPlayerRunning = 4;
constexpr DWORD kExitBadD = 5;
constexpr DWORD kExitDNoPlayer = 6;
constexpr DWORD kExitIniFolder = 7;
constexpr DWORD kExitIniNotFile = 8;
constexpr DWORD kExitIniUtf16 = 9;
constexpr DWORD kExitIniTooLarge = 10;
// A small file system that the CTest fixture mounts (as root) in the
// prefix's drive C.
const char kSmallFs[] = "C:\\zarn_small_fs";

// A winamp.ini as the player leaves it, with what trips a careless editor:
// the keys in another case and with blanks, a second line of a key, a key
// that starts like one, both keys in another section and in a second
// [Winamp] section, bare LF line ends, a line longer than the installer
// reads at once, bytes beyond ASCII, and a last line without a line end.
const std::string kLongLine = "title_format=" + std::string(1500, 'x') + "\r\n";
const std::string kRichIni =
    "[Winamp]\r\n"
    "utf8=1\r\n"
    "  VisPlugin_Name = vis_avs.dll  \r\n"
    "visplugin_num=2\r\n"
    "visplugin_name=vis_second.dll\r\n"
    "; visplugin_name=commented.dll\r\n"
    "visplugin_namex=1\r\n"
    "mw_open=1\n" +
    kLongLine +
    "[in_mp3]\r\n"
    "visplugin_name=vis_other.dll\r\n"
    "visplugin_num=5\r\n"
    "artist=\xe9\xe8\x80\xff\x81\r\n"
    "[Winamp]\r\n"
    "visplugin_num=7\r\n"
    "last=no line end";
const std::string kRichIniSet =
    "[Winamp]\r\n"
    "utf8=1\r\n"
    "visplugin_name=vis_zarn.dll\r\n"
    "visplugin_num=0\r\n"
    "visplugin_name=vis_second.dll\r\n"
    "; visplugin_name=commented.dll\r\n"
    "visplugin_namex=1\r\n"
    "mw_open=1\n" +
    kLongLine +
    "[in_mp3]\r\n"
    "visplugin_name=vis_other.dll\r\n"
    "visplugin_num=5\r\n"
    "artist=\xe9\xe8\x80\xff\x81\r\n"
    "[Winamp]\r\n"
    "visplugin_num=7\r\n"
    "last=no line end";

std::string Quoted(const std::string& path) {
  return "\"" + path + "\"";
}

class InstallerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    appData_ = Environment("APPDATA") + "\\Winamp";
    zarnData_ = Environment("APPDATA") + "\\Zarn";
    programFiles_ = Environment("ProgramFiles") + "\\Winamp";
    ASSERT_NE(appData_, "\\Winamp");
    ASSERT_NE(programFiles_, "\\Winamp");
    std::string error;
    ASSERT_TRUE(HoldDesktop(&error)) << error;
    Clean();
    ASSERT_TRUE(FileExists(SetupProgram())) << "no setup program at " << SetupProgram();
    CreateDirectoryA(kRoot, nullptr);
  }
  void TearDown() override {
    player_.Stop();
    Clean();
  }

  // Nothing of an earlier run, and none of the places the installer looks.
  void Clean() {
    RemoveTree(kRoot);
    RemoveTree(appData_);
    RemoveTree(zarnData_);
    RemoveTree(programFiles_);
    RemoveTree(std::string(kSmallFs) + "\\Winamp");
    RemoveTree(std::string(kSmallFs) + "\\filler");
    DeleteRegistryKey(HKEY_CURRENT_USER, kPlayerKey);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kPlayerUninstallKey);
    DeleteRegistryKey(HKEY_LOCAL_MACHINE, kUninstallKey);
  }

  static std::string SetupProgram() { return BuildPath(ZARN_SETUP_NAME); }

  // A stand-in player folder: winamp.exe and, unless 'ini' is null, winamp.ini.
  void MakePlayer(const std::string& folder, const std::string* ini) {
    CreateDirectoryW(Wide(folder).c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(Wide(BuildPath("tests/installer/zarn_standin_player.exe")).c_str(),
                          Wide(folder + "\\winamp.exe").c_str(), FALSE));
    if (ini != nullptr) {
      ASSERT_TRUE(WriteFileBytes(folder + "\\winamp.ini", *ini));
    }
  }

  // Everything the installer may touch on disk.
  Snapshot World() const {
    return TakeSnapshot({kRoot, appData_, zarnData_, programFiles_, kSmallFs});
  }

  DWORD Install(const std::string& arguments) {
    RunResult run = RunToEnd(Quoted(SetupProgram()) + " /S " + arguments, kRunTimeoutMs);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.finished) << "setup " << arguments << " still ran after a minute";
    return run.exitCode;
  }

  DWORD InstallFrom(const std::string& folder, const std::string& arguments) {
    RunResult run = RunToEnd(Quoted(SetupProgram()) + " /S " + arguments, kRunTimeoutMs, folder);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.finished) << "setup " << arguments << " still ran after a minute";
    return run.exitCode;
  }

  // Runs the uninstaller as the system's list of programs does for a quiet
  // removal, and waits for the copy of itself it hands over to.
  void Uninstall(DWORD exitCode = 0) {
    std::string command;
    ASSERT_TRUE(
        ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "QuietUninstallString", &command));
    RunResult run = RunToEnd(command, kRunTimeoutMs);
    ASSERT_EQ(run.error, "");
    ASSERT_TRUE(run.finished) << command << " still ran after a minute";
    EXPECT_EQ(run.exitCode, exitCode) << command;
  }

  // Runs the uninstaller in place (_?=), so that its own exit code comes
  // back; it then stays in the Plugins folder.
  DWORD UninstallInPlace(const std::string& plugins) {
    RunResult run =
        RunToEnd(Quoted(plugins + "\\vis_zarn_uninstall.exe") + " /S _?=" + plugins, kRunTimeoutMs);
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.finished) << "the uninstaller in " << plugins << " still ran after a minute";
    return run.exitCode;
  }

  std::string Ini(const std::string& path) {
    std::string bytes;
    EXPECT_TRUE(ReadFileBytes(path, &bytes)) << "cannot read " << path;
    return bytes;
  }

  std::string appData_, zarnData_, programFiles_;
  RunningPlayer player_;
};

TEST_F(InstallerTest, InstallsIntoTheRegisteredPlayerAndUninstallsExactly) {
  MakePlayer(kPlayer, &kRichIni);
  ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", kPlayer));
  Snapshot before = World();

  ASSERT_EQ(Install(""), 0u);
  std::string plugins = std::string(kPlayer) + "\\Plugins";
  std::string installed, built;
  ASSERT_TRUE(ReadFileBytes(plugins + "\\vis_zarn.dll", &installed)) << "no DLL in Plugins";
  ASSERT_TRUE(ReadFileBytes(BuildPath("vis_zarn.dll"), &built));
  EXPECT_TRUE(installed == built) << "the DLL in Plugins is not the one the setup carries";
  EXPECT_EQ(Ini(std::string(kPlayer) + "\\winamp.ini"), kRichIniSet);

  // The entry in the list of installed programs.
  std::string text;
  EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayName", &text));
  EXPECT_EQ(text, "Zarn visualization plug-in for Winamp");
  EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", &text));
  EXPECT_EQ(text, ZARN_PROJECT_VERSION);
  EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "Publisher", &text));
  EXPECT_EQ(text, "Quillonde");
  EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "UninstallString", &text));
  std::string uninstaller = plugins + "\\vis_zarn_uninstall.exe";
  EXPECT_EQ(text, Quoted(uninstaller));
  EXPECT_TRUE(FileExists(uninstaller));
  DWORD sizeKb = 0;
  EXPECT_TRUE(ReadRegistryDword(HKEY_LOCAL_MACHINE, kUninstallKey, "EstimatedSize", &sizeKb));
  std::string uninstallerBytes;
  ReadFileBytes(uninstaller, &uninstallerBytes);
  size_t bytes = installed.size() + uninstallerBytes.size();
  EXPECT_GE(sizeKb, bytes / 1024) << "EstimatedSize in KB of " << bytes << " bytes";
  EXPECT_LE(sizeKb, bytes / 1024 + 1) << "EstimatedSize in KB of " << bytes << " bytes";

  // The stand-alone player loads the installed DLL and runs a module.
  RunResult demo = RunToEnd(Quoted(BuildPath("tools/zarn_demo.exe")) + " --dll " +
                                Quoted(plugins + "\\vis_zarn.dll") + " --frames 5",
                            kRunTimeoutMs);
  EXPECT_TRUE(demo.finished);
  EXPECT_EQ(demo.exitCode, 0u) << "zarn_demo with the installed DLL";

  Uninstall();
  EXPECT_EQ(Differences(before, World()), "");
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// The player's folder from each place its own installer records it; each
// place before it names a folder without winamp.exe, which must be passed by.
TEST_F(InstallerTest, FindsThePlayerWhereItsInstallerRecordsIt) {
  struct Case {
    const char* name;
    int decoys;         // how many places before the right one name a decoy
    bool programFiles;  // the player lies in Program Files
    bool commandLine;   // /D= names it
  };
  const Case cases[] = {
      {"per-user key", 0, false, false},
      {"list of installed programs", 1, false, false},
      {"Program Files", 2, true, false},
      {"/D= on the command line", 2, false, true},
  };
  std::string decoy = std::string(kRoot) + "\\NotWinamp";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    CreateDirectoryA(decoy.c_str(), nullptr);
    std::string ini = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\nvisplugin_num=2\r\n";
    ASSERT_TRUE(WriteFileBytes(decoy + "\\winamp.ini", ini));
    std::string folder = c.programFiles ? programFiles_ : std::string(kPlayer);
    MakePlayer(folder, &ini);
    std::string uninstallCommand = Quoted(folder + "\\UninstWA.exe");
    if (c.decoys >= 1) {
      WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", decoy);
    } else {
      WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", folder);
    }
    if (c.decoys >= 2) uninstallCommand = Quoted(decoy + "\\UninstWA.exe");
    if (c.decoys >= 1) {
      WriteRegistryString(HKEY_LOCAL_MACHINE, kPlayerUninstallKey, "UninstallString",
                          uninstallCommand);
    }
    Snapshot decoyBefore = TakeSnapshot({decoy});

    ASSERT_EQ(Install(c.commandLine ? "/D=" + folder : ""), 0u);
    EXPECT_TRUE(FileExists(folder + "\\Plugins\\vis_zarn.dll")) << "not installed in " << folder;
    EXPECT_EQ(Ini(folder + "\\winamp.ini"),
              "[Winamp]\r\nvisplugin_name=vis_zarn.dll\r\nvisplugin_num=0\r\n");
    EXPECT_EQ(Differences(decoyBefore, TakeSnapshot({decoy})), "");
  }
}

TEST_F(InstallerTest, FailsWithoutAPlayerFolderAndChangesNothing) {
  // Every place names a folder without winamp.exe, or /D= does.
  std::string decoy = std::string(kRoot) + "\\NotWinamp";
  CreateDirectoryA(decoy.c_str(), nullptr);
  ASSERT_TRUE(WriteFileBytes(decoy + "\\winamp.ini", kRichIni));
  CreateDirectoryA(programFiles_.c_str(), nullptr);
  WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", decoy);
  WriteRegistryString(HKEY_LOCAL_MACHINE, kPlayerUninstallKey, "UninstallString",
                      Quoted(decoy + "\\UninstWA.exe"));
  struct Case {
    std::string arguments;
    DWORD exitCode;
  };
  for (const Case& c : {Case{"", kExitNoPlayer}, Case{"/D=" + decoy, kExitDNoPlayer}}) {
    SCOPED_TRACE("arguments: " + c.arguments);
    Snapshot before = World();
    EXPECT_EQ(Install(c.arguments), c.exitCode);
    EXPECT_EQ(Differences(before, World()), "");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  }
}

const char kNulCase[] = "a NUL byte";  // edited as bytes like any other
const char kNulBytes[] = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\nx=a\0b\r\n";
const std::string kNulIni(kNulBytes, sizeof(kNulBytes) - 1);
const std::string kPlainIni = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\nvisplugin_num=2\r\n";
const std::string kPlainIniSet = "[Winamp]\r\nvisplugin_name=vis_zarn.dll\r\nvisplugin_num=0\r\n";

// What the two keys look like before, after an install that sets them,
// and after the uninstall; /NOVIS leaves the file alone.
TEST_F(InstallerTest, SetsTheVisualizationOnlyWhenAskedAndKeepsEveryOtherByte) {
  struct Case {
    const char* name;
    bool file;           // winamp.ini is there before
    std::string before;  // its bytes
    std::string set;     // after an install that sets the visualization
    std::string after;   // after the uninstall ("" and no file: removed)
    bool fileAfter;
  };
  const Case cases[] = {
      {"keys present among traps", true, kRichIni, kRichIniSet, kRichIni, true},
      {"keys absent", true, "[Winamp]\r\nutf8=1\r\n[in_mp3]\r\nvisplugin_num=3\r\n",
       "[Winamp]\r\nvisplugin_name=vis_zarn.dll\r\nvisplugin_num=0\r\nutf8=1\r\n"
       "[in_mp3]\r\nvisplugin_num=3\r\n",
       "[Winamp]\r\nutf8=1\r\n[in_mp3]\r\nvisplugin_num=3\r\n", true},
      {"one key absent, LF line ends", true, "[winamp]\nvisplugin_num=4\nx=1\n",
       "[winamp]\nvisplugin_name=vis_zarn.dll\nvisplugin_num=0\nx=1\n",
       "[winamp]\nvisplugin_num=4\nx=1\n", true},
      {"no [Winamp] section", true, "[in_mp3]\r\nx=1",
       "[in_mp3]\r\nx=1\r\n[Winamp]\r\nvisplugin_name=vis_zarn.dll\r\nvisplugin_num=0\r\n",
       "[in_mp3]\r\nx=1\r\n[Winamp]\r\n", true},
      {"no winamp.ini", false, "", "[Winamp]\r\nvisplugin_name=vis_zarn.dll\r\nvisplugin_num=0\r\n",
       "", false},
      {"a line [foo without its bracket inside [Winamp]", true,
       "[Winamp]\r\n[foo\r\nvisplugin_name=vis_avs.dll\r\n",
       "[Winamp]\r\nvisplugin_num=0\r\n[foo\r\nvisplugin_name=vis_zarn.dll\r\n",
       "[Winamp]\r\n[foo\r\nvisplugin_name=vis_avs.dll\r\n", true},
      // The user's file, which only looks like the one setup makes.
      {"a winamp.ini of [Winamp] alone", true, "[Winamp]\r\n", kPlainIniSet, "[Winamp]\r\n", true},
      {kNulCase, true, kNulIni,
       std::string("[Winamp]\r\nvisplugin_num=0\r\nvisplugin_name=vis_zarn.dll\r\nx=a\0b\r\n", 63),
       kNulIni, true},
  };
  std::string iniPath = std::string(kPlayer) + "\\winamp.ini";
  for (const Case& c : cases) {
    for (bool asked : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (asked ? ", asked" : ", /NOVIS"));
      Clean();
      CreateDirectoryA(kRoot, nullptr);
      MakePlayer(kPlayer, c.file ? &c.before : nullptr);
      ASSERT_EQ(Install(asked ? "/D=" + std::string(kPlayer) : "/NOVIS /D=" + std::string(kPlayer)),
                0u);
      if (asked) {
        EXPECT_EQ(Ini(iniPath), c.set);
      } else if (c.file) {
        EXPECT_EQ(Ini(iniPath), c.before);
      } else {
        EXPECT_FALSE(FileExists(iniPath));
      }
      Uninstall();
      if (!asked && !c.file) {
        EXPECT_FALSE(FileExists(iniPath));
      } else if (!asked) {
        EXPECT_EQ(Ini(iniPath), c.before);
      } else if (c.fileAfter) {
        EXPECT_EQ(Ini(iniPath), c.after);
      } else {
        EXPECT_FALSE(FileExists(iniPath)) << "the winamp.ini setup made is still there";
      }
    }
  }
}

TEST_F(InstallerTest, UninstallPutsTheSettingBackOnlyWhileItNamesThisPlugin) {
  std::string iniPath = std::string(kPlayer) + "\\winamp.ini";
  std::string before = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\nvisplugin_num=2\r\n";
  std::string chosenLater = "[Winamp]\r\nvisplugin_name=vis_milk.dll\r\nvisplugin_num=1\r\n";
  MakePlayer(kPlayer, &before);
  WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", kPlayer);
  ASSERT_EQ(Install(""), 0u);
  // The user picks another visualization in the player afterwards.
  ASSERT_TRUE(WriteFileBytes(iniPath, chosenLater));
  Uninstall();
  EXPECT_EQ(Ini(iniPath), chosenLater);
  EXPECT_FALSE(FileExists(std::string(kPlayer) + "\\Plugins\\vis_zarn.dll"));
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

TEST_F(InstallerTest, AReinstallKeepsTheSettingTheFirstInstallFound) {
  std::string iniPath = std::string(kPlayer) + "\\winamp.ini";
  std::string before = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\nvisplugin_num=2\r\n";
  MakePlayer(kPlayer, &before);
  WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", kPlayer);
  ASSERT_EQ(Install(""), 0u);
  ASSERT_EQ(Install(""), 0u);
  Uninstall();
  EXPECT_EQ(Ini(iniPath), before);
}

// Where the player keeps its settings in the user's application data, the
// winamp.ini there is the one set; the one in its folder stays as it is.
TEST_F(InstallerTest, SetsTheWinampIniThePlayerReads) {
  struct Case {
    const char* name;
    bool pathsIni;   // the folder's paths.ini sends the player to application data
    bool folderIni;  // the folder has a winamp.ini of its own
  };
  const Case cases[] = {
      {"paths.ini names {26}\\Winamp", true, true},
      {"no winamp.ini in the folder", false, false},
  };
  std::string before = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\nvisplugin_num=2\r\n";
  std::string folderIni = "[Winamp]\r\nvisplugin_name=vis_old.dll\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    MakePlayer(kPlayer, c.folderIni ? &folderIni : nullptr);
    if (c.pathsIni) {
      ASSERT_TRUE(WriteFileBytes(std::string(kPlayer) + "\\paths.ini",
                                 "[Winamp]\r\ninidir={26}\\Winamp\r\n"));
    }
    CreateDirectoryA(appData_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(appData_ + "\\winamp.ini", before));
    ASSERT_EQ(Install("/D=" + std::string(kPlayer)), 0u);
    EXPECT_EQ(Ini(appData_ + "\\winamp.ini"),
              "[Winamp]\r\nvisplugin_name=vis_zarn.dll\r\nvisplugin_num=0\r\n");
    if (c.folderIni) {
      EXPECT_EQ(Ini(std::string(kPlayer) + "\\winamp.ini"), folderIni);
    } else {
      EXPECT_FALSE(FileExists(std::string(kPlayer) + "\\winamp.ini"));
    }
    Uninstall();
    EXPECT_EQ(Ini(appData_ + "\\winamp.ini"), before);
  }
}

// A vis_zarn.dll already in Plugins: an older one is replaced, the same
// version or a newer one is kept (a silent install never agrees to more),
// and the entry names the version now in place.
TEST_F(InstallerTest, ReplacesOnlyAnOlderDll) {
  struct Case {
    const char* fixture;
    bool replaced;
    const char* version;  // the entry's DisplayVersion afterwards
  };
  const Case cases[] = {
      {"vis_version_older.dll", true, ZARN_PROJECT_VERSION},
      {"vis_version_same.dll", false, ZARN_PROJECT_VERSION},
      {"vis_version_newer.dll", false, ZARN_VERSION_NEWER},
  };
  std::string plugins = std::string(kPlayer) + "\\Plugins";
  std::string built;
  ASSERT_TRUE(ReadFileBytes(BuildPath("vis_zarn.dll"), &built));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    MakePlayer(kPlayer, nullptr);
    CreateDirectoryA(plugins.c_str(), nullptr);
    std::string fixture;
    ASSERT_TRUE(ReadFileBytes(BuildPath(std::string("tests/installer/") + c.fixture), &fixture));
    ASSERT_TRUE(WriteFileBytes(plugins + "\\vis_zarn.dll", fixture));
    ASSERT_EQ(Install("/NOVIS /D=" + std::string(kPlayer)), 0u);
    std::string now;
    ASSERT_TRUE(ReadFileBytes(plugins + "\\vis_zarn.dll", &now));
    EXPECT_TRUE(now == (c.replaced ? built : fixture))
        << (c.replaced ? "the older DLL was kept" : "the DLL was replaced");
    std::string version;
    EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "DisplayVersion", &version));
    EXPECT_EQ(version, c.version);
  }
}

// While the player runs, neither the setup nor the uninstaller changes a
// thing: silent, they end with their own exit code.
TEST_F(InstallerTest, LeavesARunningPlayerAlone) {
  std::string before = "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\n";
  MakePlayer(kPlayer, &before);
  WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", kPlayer);
  std::string error;
  ASSERT_TRUE(player_.Start(std::string(kPlayer) + "\\winamp.exe", &error)) << error;
  Snapshot untouched = World();
  EXPECT_EQ(Install(""), kExitPlayerRunning);
  EXPECT_EQ(Differences(untouched, World()), "");
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));

  ASSERT_TRUE(player_.Stop());
  ASSERT_EQ(Install(""), 0u);
  ASSERT_TRUE(player_.Start(std::string(kPlayer) + "\\winamp.exe", &error)) << error;
  Snapshot installed = World();
  // Run in place (_?=), so that its own exit code comes back.
  std::string plugins = std::string(kPlayer) + "\\Plugins";
  RunResult run =
      RunToEnd(Quoted(plugins + "\\vis_zarn_uninstall.exe") + " /S _?=" + plugins, kRunTimeoutMs);
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kExitPlayerRunning);
  EXPECT_EQ(Differences(installed, World()), "");
  EXPECT_TRUE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

}  // namespace

namespace {

// What the player reads for a key of the [Winamp] section, through the
// profile functions it uses ("(absent)" where there is none).
std::string ReadKey(const std::string& ini, const char* key) {
  wchar_t value[1024];
  GetPrivateProfileStringW(L"Winamp", Wide(key).c_str(), L"(absent)", value, 1024,
                           Wide(ini).c_str());
  return Utf8(value);
}

}  // namespace

// Hostile folders and command lines. Each row either installs, with the
// keys read back through the profile functions, and its uninstall leaves
// every byte of every folder as it was; or it stops with its own exit code
// and nothing changed.
TEST_F(InstallerTest, InstallsExactlyOrStopsWithNothingChanged) {
  struct Row {
    const char* name;
    std::string folder;     // the player's folder
    std::string ini;        // winamp.ini's bytes in it ("" none)
    std::string arguments;  // after /S
    DWORD exitCode;
    std::string set;  // winamp.ini after a good install
  };
  std::string root = kRoot;
  std::string spaces = root + "\\My Apps\\Winamp";
  std::string omega = root + "\\\xce\xa9mega";  // Ωmega
  std::string music =
      root + "\\\xd0\x9c\xd1\x83\xd0\xb7\xd1\x8b\xd0\xba\xd0\xb0\\Winamp";  // Музыка
  std::string japan = root + "\\\xe6\x97\xa5\xe6\x9c\xac";                  // 日本
  std::string big(4 * 1024 * 1024 + 1 - kPlainIni.size(), 'x');
  const char kUtf16[] = "\xff\xfe[\0W\0i\0n\0a\0m\0p\0]\0\r\0\n\0";
  const Row rows[] = {
      {"UTF-8 byte-order mark", kPlayer, "\xef\xbb\xbf" + kPlainIni, "", 0,
       "\xef\xbb\xbf" + kPlainIniSet},
      {"[ Winamp ] with blanks", kPlayer, "[ Winamp ]\r\nvisplugin_name=vis_avs.dll\r\n", "", 0,
       "[ Winamp ]\r\nvisplugin_num=0\r\nvisplugin_name=vis_zarn.dll\r\n"},
      {"a first [Winamp] without the num key, a later one with it", kPlayer,
       "[Winamp]\r\nvisplugin_name=vis_avs.dll\r\n[in_mp3]\r\nx=1\r\n[Winamp]\r\nvisplugin_num="
       "2\r\n",
       "", 0,
       "[Winamp]\r\nvisplugin_num=0\r\nvisplugin_name=vis_zarn.dll\r\n[in_mp3]\r\nx=1\r\n"
       "[Winamp]\r\nvisplugin_num=2\r\n"},
      {"UTF-16 winamp.ini", kPlayer, std::string(kUtf16, sizeof(kUtf16) - 1), "", kExitIniUtf16,
       ""},
      {"a winamp.ini larger than 4 MB", kPlayer, kPlainIni + big, "", kExitIniTooLarge, ""},
      {"a winamp.ini of 4 MB", kPlayer, kPlainIni + big.substr(1), "", 0,
       kPlainIniSet + big.substr(1)},
      {"/D= in quotes, a folder with spaces", spaces, kPlainIni, "\"/D=" + spaces + "\"", 0,
       kPlainIniSet},
      {"/d= in lower case", kPlayer, kPlainIni, "/d=" + std::string(kPlayer), kExitBadD, ""},
      {"/D= before another argument", kPlayer, kPlainIni, "/D=" + std::string(kPlayer) + " /NOVIS",
       kExitDNoPlayer, ""},
      {"Greek folder name", omega, kPlainIni, "/D=" + omega, 0, kPlainIniSet},
      {"Cyrillic folder name", music, kPlainIni, "/D=" + music, 0, kPlainIniSet},
      {"Japanese folder name", japan, kPlainIni, "/D=" + japan, 0, kPlainIniSet},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    // Decoys where today's mistakes would go: the registered player, a
    // player in Program Files and the folder with the name's ANSI letters.
    std::string decoyIni = "[Winamp]\r\nvisplugin_name=vis_decoy.dll\r\n";
    MakePlayer(programFiles_, &decoyIni);
    MakePlayer(root + "\\Omega", &decoyIni);
    if (row.folder != kPlayer) {
      MakePlayer(kPlayer, &decoyIni);
      ASSERT_TRUE(WriteRegistryString(HKEY_CURRENT_USER, kPlayerKey, "", kPlayer));
    }
    CreateDirectoryW(Wide(row.folder.substr(0, row.folder.find_last_of('\\'))).c_str(), nullptr);
    MakePlayer(row.folder, row.ini.empty() ? nullptr : &row.ini);
    Snapshot before = World();

    std::string arguments = row.arguments.empty() ? "/D=" + row.folder : row.arguments;
    DWORD exitCode = Install(arguments);
    EXPECT_EQ(exitCode, row.exitCode);
    if (exitCode != row.exitCode) continue;
    if (row.exitCode != 0) {
      EXPECT_EQ(Differences(before, World()), "");
      EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
      continue;
    }
    std::string ini = row.folder + "\\winamp.ini";
    EXPECT_EQ(Ini(ini), row.set);
    EXPECT_EQ(ReadKey(ini, "visplugin_name"), "vis_zarn.dll");
    EXPECT_EQ(ReadKey(ini, "visplugin_num"), "0");
    EXPECT_TRUE(FileExists(row.folder + "\\Plugins\\vis_zarn.dll"));
    std::string location;
    EXPECT_TRUE(
        ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", &location));
    EXPECT_EQ(location, row.folder + "\\Plugins");
    Uninstall();
    EXPECT_EQ(Differences(before, World()), "");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  }
}

// Where winamp.ini, or a step of the install, cannot be done: the install
// stops with its exit code, and every byte and the registry are as before.
TEST_F(InstallerTest, AFailedStepPutsBackWhatWasDone) {
  struct Row {
    const char* name;
    DWORD exitCode;
  };
  const Row rows[] = {
      {"winamp.ini is a folder", kExitIniNotFile},
      {"inidir names a missing folder", kExitIniFolder},
      {"inidir names a file", kExitIniFolder},
      {"Plugins is a file", kExitFailed},
      {"vis_zarn.dll in use, opened without sharing", kExitFailed},
      {"a full disk under winamp.ini", kExitFailed},
      // The new file's write stops short and Wine reports success with the
      // bytes it wrote; the replacement itself would then succeed.
      {"a disk with room for part of the new winamp.ini", kExitFailed},
  };
  std::string player = kPlayer;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string name = row.name;
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    bool folderIni = name == "winamp.ini is a folder";
    MakePlayer(player, folderIni ? nullptr : &kPlainIni);
    HANDLE locked = INVALID_HANDLE_VALUE;
    if (folderIni) {
      CreateDirectoryA((player + "\\winamp.ini").c_str(), nullptr);
    } else if (name == "inidir names a missing folder") {
      WriteFileBytes(player + "\\paths.ini", "[Winamp]\r\ninidir=" + player + "\\Missing\r\n");
    } else if (name == "inidir names a file") {
      WriteFileBytes(player + "\\settings", "x");
      WriteFileBytes(player + "\\paths.ini", "[Winamp]\r\ninidir=" + player + "\\settings\r\n");
    } else if (name == "Plugins is a file") {
      WriteFileBytes(player + "\\Plugins", "not a folder");
    } else if (name == "vis_zarn.dll in use, opened without sharing") {
      CreateDirectoryA((player + "\\Plugins").c_str(), nullptr);
      std::string older;
      ASSERT_TRUE(ReadFileBytes(BuildPath("tests/installer/vis_version_older.dll"), &older));
      ASSERT_TRUE(WriteFileBytes(player + "\\Plugins\\vis_zarn.dll", older));
    } else {
      // An 8 KB winamp.ini on a small file system with no room left, or
      // with one 4 KB page left.
      ULARGE_INTEGER total = {};
      if (!GetDiskFreeSpaceExA(kSmallFs, nullptr, &total, nullptr) ||
          total.QuadPart > 1024 * 1024) {
        std::printf("skipped: no small file system at %s (it needs root)\n", kSmallFs);
        continue;
      }
      std::string folder = std::string(kSmallFs) + "\\Winamp";
      CreateDirectoryA(folder.c_str(), nullptr);
      std::string ini = kPlainIni;
      for (int i = 0; ini.size() < 8192; ++i) ini += "line" + std::to_string(i) + "=some value\r\n";
      ASSERT_TRUE(WriteFileBytes(folder + "\\winamp.ini", ini));
      FILE* filler = _wfopen(Wide(std::string(kSmallFs) + "\\filler").c_str(), L"wb");
      ASSERT_NE(filler, nullptr);
      std::string block(512, 'f');
      while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
             std::fflush(filler) == 0) {
      }
      std::fclose(filler);
      if (name == "a disk with room for part of the new winamp.ini") {
        // The file system counts whole pages: the filler one page shorter
        // than the pages it takes leaves exactly one free.
        std::string path = std::string(kSmallFs) + "\\filler";
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        LARGE_INTEGER size = {};
        ASSERT_TRUE(GetFileSizeEx(file, &size));
        LARGE_INTEGER end;
        end.QuadPart = (size.QuadPart + 4095) / 4096 * 4096 - 4096;
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file));
        CloseHandle(file);
        ULARGE_INTEGER free = {};
        ASSERT_TRUE(GetDiskFreeSpaceExA(kSmallFs, &free, nullptr, nullptr));
        ASSERT_GT(free.QuadPart, 0u);
        ASSERT_LT(free.QuadPart, ini.size()) << "room for the whole new file";
      }
      WriteFileBytes(player + "\\paths.ini", "[Winamp]\r\ninidir=" + folder + "\r\n");
    }
    Snapshot before = World();
    if (name == "vis_zarn.dll in use, opened without sharing") {
      locked = CreateFileA((player + "\\Plugins\\vis_zarn.dll").c_str(), GENERIC_READ, 0, nullptr,
                           OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(locked, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(Install("/D=" + player), row.exitCode);
    if (locked != INVALID_HANDLE_VALUE) CloseHandle(locked);
    EXPECT_EQ(Differences(before, World()), "");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  }
}

// Two copies of the player: installing into the second first takes the
// plug-in out of the first, by its own uninstaller, so that each folder's
// winamp.ini is put back by the installation that changed it.
TEST_F(InstallerTest, ASecondFolderFirstRemovesTheFirst) {
  std::string a = std::string(kRoot) + "\\A", b = std::string(kRoot) + "\\B";
  std::string iniA = "[Winamp]\r\nvisplugin_name=vis_a.dll\r\nvisplugin_num=1\r\n";
  MakePlayer(a, &iniA);
  MakePlayer(b, &kNulIni);
  Snapshot before = World();
  Snapshot firstBefore = TakeSnapshot({a});
  ASSERT_EQ(Install("/D=" + a), 0u);
  ASSERT_EQ(Install("/D=" + b), 0u);
  EXPECT_EQ(Differences(firstBefore, TakeSnapshot({a})), "");
  EXPECT_EQ(ReadKey(b + "\\winamp.ini", "visplugin_name"), "vis_zarn.dll");
  std::string location;
  EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", &location));
  EXPECT_EQ(location, b + "\\Plugins");
  Uninstall();
  EXPECT_EQ(Differences(before, World()), "");
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// The display choice the plug-in keeps: the uninstaller removes it in the
// player's settings folder and in application data, and the Zarn folder it
// leaves empty, and nothing else there.
TEST_F(InstallerTest, UninstallRemovesTheKeptDisplayChoice) {
  for (bool other : {false, true}) {
    SCOPED_TRACE(other ? "another file in %APPDATA%\\Zarn" : "only vis_zarn.ini");
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    MakePlayer(kPlayer, &kPlainIni);
    if (other) {
      CreateDirectoryA(zarnData_.c_str(), nullptr);
      ASSERT_TRUE(WriteFileBytes(zarnData_ + "\\notes.txt", "mine"));
    }
    Snapshot before = World();
    ASSERT_EQ(Install("/D=" + std::string(kPlayer)), 0u);
    CreateDirectoryA(zarnData_.c_str(), nullptr);
    ASSERT_TRUE(WriteFileBytes(std::string(kPlayer) + "\\Plugins\\vis_zarn.ini", "[a]\r\n"));
    ASSERT_TRUE(WriteFileBytes(zarnData_ + "\\vis_zarn.ini", "[b]\r\n"));
    Uninstall();
    EXPECT_EQ(Differences(before, World()), "");
  }
}

namespace {

const char kGone[] = "(no file)";
// Stands for the player's folder by its 8.3 name in a row's arguments.
const char kShortName[] = "(the 8.3 name)";
const char kThere[] = "(a file, whatever its bytes)";
constexpr DWORD kExitIniNotPutBack = 11;

std::string ShortPath(const std::string& path) {
  wchar_t buffer[MAX_PATH];
  DWORD length = GetShortPathNameW(Wide(path).c_str(), buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? Utf8(buffer) : path;
}

// Bytes as the record spells them: two lower-case hex digits each.
std::string Hex(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (unsigned char c : bytes) text.append(pair, std::snprintf(pair, sizeof(pair), "%02x", c));
  return text;
}

// An uninstall record as someone who can write the Plugins folder may
// leave it: the lines to put back ("-" none), what they read as, and
// whether the install made the file.
std::string Record(const std::string& ini, bool added, const std::string& nameLine,
                   const std::string& numLine, const std::string& readName = "vis_avs.dll") {
  return "zarn-ini-state\r\npath " + Hex(ini) + "\r\nadded " + (added ? "1" : "0") +
         "\r\nnameline " + (nameLine == "-" ? "-" : Hex(nameLine)) + "\r\nnumline " +
         (numLine == "-" ? "-" : Hex(numLine)) + "\r\nreadname " + Hex(readName) + "\r\nreadnum " +
         Hex("2") + "\r\n";
}

// The lines of Differences() about paths outside 'allowed' (prefixes).
std::string ChangesOutside(const std::string& differences,
                           const std::vector<std::string>& allowed) {
  std::string text;
  size_t at = 0;
  while (at < differences.size()) {
    size_t end = differences.find('\n', at);
    std::string line = differences.substr(at, end - at);
    at = end + 1;
    std::string path = line.substr(line.find(": ") + 2);
    bool inside = false;
    for (const std::string& prefix : allowed) {
      inside = inside || path.compare(0, prefix.size(), prefix) == 0;
    }
    if (!inside) text += line + "\n";
  }
  return text;
}

}  // namespace

// The installation as one transaction, and an uninstaller that acts only on
// what its record proves. Each row builds its folders, may install first,
// runs the setup program and checks its exit code; after a failure every
// file and attribute and the entry are as they were just before; after a
// success the keys read back through the profile functions, the entry names
// the player's own folder, and nothing outside the Plugins folder and the
// one winamp.ini changed. Then the uninstall (run from another working
// folder) leaves every file and attribute as before the row's first install
// but for the files the row names, and no entry.
TEST_F(InstallerTest, InstallsAsOneTransactionAndTrustsOnlyWhatTheRecordProves) {
  const std::string root = kRoot;
  const std::string p = root + "\\My Winamp Player", a = root + "\\A", work = root + "\\Work";
  const std::string pIni = p + "\\winamp.ini", pPlugins = p + "\\Plugins";
  const std::string record = pPlugins + "\\vis_zarn_uninstall.dat";
  const std::string settings = p + "\\settings", settingsIni = settings + "\\winamp.ini";
  const std::string victim = root + "\\victim.ini";
  const std::string iniA = "[Winamp]\r\nvisplugin_name=vis_a.dll\r\nvisplugin_num=1\r\n";
  const std::string pathsSettings = "[Winamp]\r\ninidir=settings\r\n";
  const char kUtf16[] = "\xff\xfe[\0W\0i\0n\0a\0m\0p\0]\0\r\0\n\0";
  const std::string utf16(kUtf16, sizeof(kUtf16) - 1);
  const std::string big(4 * 1024 * 1024 + 4096, 'x');
  const std::string lateLoneCr =
      "[Winamp]\r\nx=1\rvisplugin_name=vis_other.dll\r\nvisplugin_name=vis_zarn.dll\r\n";
  const std::string crOnlySet = "[Winamp]\rvisplugin_name=vis_zarn.dll\rvisplugin_num=0\r";
  HANDLE held = INVALID_HANDLE_VALUE;
  auto installA = [&] { ASSERT_EQ(Install("/D=" + a), 0u); };
  auto installP = [&] { ASSERT_EQ(Install("/D=" + p), 0u); };
  auto keepChoice = [&] {
    installP();
    ASSERT_TRUE(WriteFileBytes(pPlugins + "\\vis_zarn.ini", "[kept]\r\nchoice=1\r\n"));
  };
  auto forge = [&](const std::string& bytes) {
    return [&, bytes] { ASSERT_TRUE(WriteFileBytes(record, bytes)); };
  };
  struct Row {
    const char* name;
    std::function<void()> make;     // folders and files before anything is installed
    std::function<void()> prepare;  // installs before the row's own run
    std::string arguments;          // after /S ("": /D= the player's folder)
    DWORD exitCode;
    std::string setIni;             // the winamp.ini that names the plug-in after it
    std::function<void()> between;  // after the install, before the uninstall
    DWORD uninstallExit;
    std::map<std::string, std::string> after;  // files not as before the row
    std::string folder;                        // setup's working folder ("": the test's)
    bool twoFolders;                           // the row installs into A first
    std::string held;                          // a file held open without sharing during the run
    bool inPlace;  // the uninstall runs in place (_?=), its code checked
  };
  const Row rows[] = {
      // A failed install into B leaves the installation in A as it was.
      {"B's Plugins a file, A installed",
       [&] { WriteFileBytes(pPlugins, "a file"); },
       installA,
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {},
       "",
       true,
       "",
       false},
      {"B's winamp.ini read-only, A installed",
       [&] { SetFileAttributesA(pIni.c_str(), FILE_ATTRIBUTE_READONLY); },
       installA,
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {},
       "",
       true,
       "",
       false},
      {"A's removal fails after B's steps (A's DLL in use)",
       nullptr,
       installA,
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {},
       "",
       true,
       a + "\\Plugins\\vis_zarn.dll",
       false},
      {"winamp.ini held open by another program",
       nullptr,
       nullptr,
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       pIni,
       false},
      {"A's uninstaller missing",
       nullptr,
       [&] {
         installA();
         ASSERT_TRUE(DeleteFileA((a + "\\Plugins\\vis_zarn_uninstall.exe").c_str()));
       },
       "",
       0,
       pIni,
       nullptr,
       0,
       {},
       "",
       true,
       "",
       false},
      // A reinstall keeps what the first install found.
      {"a reinstall with /NOVIS",
       nullptr,
       installP,
       "/NOVIS /D=" + p,
       0,
       pIni,
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      // The same folder, however it is spelled, is this installation.
      {"the same folder again",
       nullptr,
       keepChoice,
       "/D=" + p,
       0,
       pIni,
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"the same folder by its 8.3 name",
       nullptr,
       keepChoice,
       std::string("/D=") + kShortName,
       0,
       pIni,
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"the same folder with \\.\\ inside",
       nullptr,
       keepChoice,
       "/D=" + root + "\\.\\My Winamp Player",
       0,
       pIni,
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      // A record in the Plugins folder decides nothing it cannot prove.
      {"a record naming another file as added",
       [&] { WriteFileBytes(victim, "[Winamp]\r\n"); },
       installP,
       "",
       0,
       pIni,
       forge(Record(victim, true, "visplugin_name=vis_avs.dll", "visplugin_num=2")),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      {"a record's name line holding CR LF and a section",
       nullptr,
       installP,
       "",
       0,
       pIni,
       forge(Record(pIni, false, "visplugin_name=vis_avs.dll\r\n[Injected]\r\nrun=C:\\evil.exe",
                    "visplugin_num=2")),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      {"a record's num line holding CR LF and a section",
       nullptr,
       installP,
       "",
       0,
       pIni,
       forge(Record(pIni, false, "visplugin_name=vis_avs.dll",
                    "visplugin_num=2\r\n[Injected]\r\nrun=C:\\evil.exe")),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      {"a record's name line of another key",
       nullptr,
       installP,
       "",
       0,
       pIni,
       forge(Record(pIni, false, "run=C:\\evil.exe", "visplugin_num=2")),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      {"a record's num line of another key",
       nullptr,
       installP,
       "",
       0,
       pIni,
       forge(Record(pIni, false, "visplugin_name=vis_avs.dll", "run=C:\\evil.exe")),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      {"a record whose value read holds CR LF",
       nullptr,
       installP,
       "",
       0,
       pIni,
       forge(Record(pIni, false, "visplugin_name=vis_avs.dll", "visplugin_num=2",
                    "vis_avs.dll\r\n[Injected]")),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      // The same file by another name is the file the record names.
      {"a record naming winamp.ini by its 8.3 name",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] {
         std::string shortIni = ShortPath(p) + "\\winamp.ini";
         ASSERT_EQ(shortIni.find(' '), std::string::npos) << shortIni;
         forge(Record(shortIni, false, "visplugin_name=vis_avs.dll", "visplugin_num=2"))();
       },
       0,
       {},
       "",
       false,
       "",
       false},
      {"no record while winamp.ini names the plug-in",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] { ASSERT_TRUE(DeleteFileA(record.c_str())); },
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      {"a record of 0 bytes",
       nullptr,
       installP,
       "",
       0,
       pIni,
       forge(""),
       0,
       {{pIni, "[Winamp]\r\n"}},
       "",
       false,
       "",
       false},
      // A relative inidir is the player's folder's, wherever setup starts.
      {"inidir=. with setup started in another folder",
       [&] {
         CreateDirectoryA(work.c_str(), nullptr);
         WriteFileBytes(p + "\\paths.ini", "[Winamp]\r\ninidir=.\r\n");
       },
       nullptr,
       "",
       0,
       pIni,
       nullptr,
       0,
       {},
       work,
       false,
       "",
       false},
      {"inidir=settings with a settings folder where setup starts",
       [&] {
         CreateDirectoryA(work.c_str(), nullptr);
         CreateDirectoryA((work + "\\settings").c_str(), nullptr);
         WriteFileBytes(work + "\\settings\\winamp.ini", iniA);
         CreateDirectoryA(settings.c_str(), nullptr);
         WriteFileBytes(settingsIni, kPlainIni);
         WriteFileBytes(p + "\\paths.ini", pathsSettings);
       },
       nullptr,
       "",
       0,
       settingsIni,
       nullptr,
       0,
       {},
       work,
       false,
       "",
       false},
      // The reinstall's record is the one of the winamp.ini it sets now.
      {"inidir moved to a copy of the set file between two installs",
       [&] {
         CreateDirectoryA(settings.c_str(), nullptr);
         WriteFileBytes(settingsIni, kPlainIniSet);
       },
       [&] {
         installP();
         ASSERT_TRUE(WriteFileBytes(p + "\\paths.ini", pathsSettings));
       },
       "",
       0,
       settingsIni,
       nullptr,
       0,
       {{pIni, kPlainIniSet}, {p + "\\paths.ini", pathsSettings}},
       "",
       false,
       "",
       false},
      // What the user's winamp.ini was is kept.
      {"a hidden winamp.ini only its owner can read",
       [&] { ASSERT_TRUE(MakePrivate(pIni, FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE)); },
       nullptr,
       "",
       0,
       pIni,
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"winamp.ini turned UTF-16 before the uninstall",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] { ASSERT_TRUE(WriteFileBytes(pIni, utf16)); },
       kExitIniNotPutBack,
       {{pIni, utf16}, {pPlugins, kThere}, {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      // What the file is keeps the uninstaller from putting it back, now
      // and at every later try: the plug-in goes all the same.
      {"winamp.ini's folder gone before the uninstall",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] { ASSERT_TRUE(WriteFileBytes(p + "\\paths.ini", "[Winamp]\r\ninidir=Gone\r\n")); },
       kExitIniNotPutBack,
       {{pIni, kPlainIniSet},
        {p + "\\paths.ini", kThere},
        {pPlugins, kThere},
        {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      {"winamp.ini a folder before the uninstall",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] {
         ASSERT_TRUE(DeleteFileA(pIni.c_str()));
         ASSERT_TRUE(CreateDirectoryA(pIni.c_str(), nullptr));
       },
       kExitIniNotPutBack,
       {{pIni, kThere}, {pPlugins, kThere}, {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      {"winamp.ini larger than 4 MB before the uninstall",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] { ASSERT_TRUE(WriteFileBytes(pIni, kPlainIniSet + big)); },
       kExitIniNotPutBack,
       {{pIni, kPlainIniSet + big},
        {pPlugins, kThere},
        {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      {"winamp.ini read otherwise by the profile functions before the uninstall",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] { ASSERT_TRUE(WriteFileBytes(pIni, lateLoneCr)); },
       kExitIniNotPutBack,
       {{pIni, lateLoneCr}, {pPlugins, kThere}, {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      {"winamp.ini turned CR-only before the uninstall",
       nullptr,
       installP,
       "",
       0,
       pIni,
       [&] { ASSERT_TRUE(WriteFileBytes(pIni, crOnlySet)); },
       kExitIniNotPutBack,
       {{pIni, crOnlySet}, {pPlugins, kThere}, {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      // Without a record, a file that cannot be edited was never this
      // installation's to put back.
      {"/NOVIS and a UTF-16 winamp.ini",
       [&] { WriteFileBytes(pIni, utf16); },
       nullptr,
       "/NOVIS /D=" + p,
       0,
       "",
       nullptr,
       0,
       {{pPlugins, kThere}, {pPlugins + "\\vis_zarn_uninstall.exe", kThere}},
       "",
       false,
       "",
       true},
      // Removing A is all or nothing: a winamp.ini in A that cannot be put
      // back stops the install into B with A as it was.
      {"A's winamp.ini turned UTF-16",
       nullptr,
       [&] {
         installA();
         ASSERT_TRUE(WriteFileBytes(a + "\\winamp.ini", utf16));
       },
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {{a + "\\winamp.ini", utf16}},
       "",
       true,
       "",
       false},
      // An entry whose folder is gone has nothing left to remove.
      {"the entry's folder gone",
       [&] { MakePlayer(a, &iniA); },
       [&] {
         installA();
         RemoveTree(a + "\\Plugins");
       },
       "",
       0,
       pIni,
       nullptr,
       0,
       {{a + "\\winamp.ini", kPlainIniSet}},
       "",
       false,
       "",
       false},
      {"a root-relative inidir with setup started on another drive",
       [&] {
         CreateDirectoryA(settings.c_str(), nullptr);
         WriteFileBytes(settingsIni, kPlainIni);
         WriteFileBytes(p + "\\paths.ini",
                        "[Winamp]\r\ninidir=\\zarn_setup_test\\My Winamp Player\\settings\r\n");
       },
       nullptr,
       "",
       0,
       settingsIni,
       nullptr,
       0,
       {},
       "Z:\\tmp",
       false,
       "",
       false},
      // Command lines as users type them.
      {"/D= in literal quotes before one NSIS takes",
       nullptr,
       nullptr,
       "\"\\\"/D=" + a + "\\\"\" /D=" + p,
       kExitBadD,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"/D= in literal quotes",
       nullptr,
       nullptr,
       "\"\\\"/D=" + p + "\\\"\"",
       kExitBadD,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"/D= in literal quotes, not last",
       nullptr,
       nullptr,
       "\"\\\"/D=" + p + "\\\"\" /NOVIS",
       kExitBadD,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"/D= drive-relative, as bash leaves an unquoted C:\\My Apps",
       nullptr,
       nullptr,
       "/D=C:zarn_setup_testMy",
       kExitBadD,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"/D= naming a file",
       nullptr,
       nullptr,
       "/D=" + p + "\\winamp.exe",
       kExitDNoPlayer,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"/D= on a missing drive",
       nullptr,
       nullptr,
       "/D=Q:\\Winamp",
       kExitDNoPlayer,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      // The read-back through the profile functions catches a file they
      // read otherwise than the editor: a CR alone ends a line for them,
      // so the [Winamp] after it is theirs and not the editor's.
      {"a [Winamp] header after a lone CR",
       [&] { WriteFileBytes(pIni, "[Other]\r\nx=1\r[Winamp]\r\nvisplugin_name=vis_avs.dll\r\n"); },
       nullptr,
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
      {"a CR-only winamp.ini",
       [&] { WriteFileBytes(pIni, "[Winamp]\rvisplugin_name=vis_avs.dll\rvisplugin_num=2\r"); },
       nullptr,
       "",
       kExitFailed,
       "",
       nullptr,
       0,
       {},
       "",
       false,
       "",
       false},
  };
  // ZARN_INSTALLER_ROWS=text runs only the rows whose name holds it (for a
  // quick look at one behaviour; unset, every row runs).
  std::string only = Environment("ZARN_INSTALLER_ROWS");
  for (const Row& row : rows) {
    if (std::string(row.name).find(only) == std::string::npos) continue;
    SCOPED_TRACE(row.name);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    MakePlayer(p, &kPlainIni);
    if (row.twoFolders) MakePlayer(a, &iniA);
    if (row.make) row.make();
    Snapshot base = World();
    std::string baseAttributes =
        !row.setIni.empty() && FileExists(row.setIni) ? Attributes(row.setIni) : "";
    if (row.prepare) row.prepare();
    Snapshot ready = World();
    std::string readyEntry = RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey);
    std::string arguments = row.arguments.empty() ? "/D=" + p : row.arguments;
    // The 8.3 name exists only once the folder does.
    if (arguments == "/D=" + std::string(kShortName)) {
      arguments = "/D=" + ShortPath(p);
      EXPECT_EQ(arguments.find(' '), std::string::npos) << arguments;
    }
    if (!row.held.empty()) {
      held = CreateFileA(row.held.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    DWORD exitCode = InstallFrom(row.folder, arguments);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    EXPECT_EQ(exitCode, row.exitCode);
    if (row.exitCode != 0) {
      EXPECT_EQ(Differences(ready, World()), "");
      EXPECT_EQ(RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey), readyEntry);
    } else if (!row.setIni.empty()) {
      EXPECT_EQ(ReadKey(row.setIni, "visplugin_name"), "vis_zarn.dll");
      EXPECT_EQ(ReadKey(row.setIni, "visplugin_num"), "0");
      std::string location;
      EXPECT_TRUE(
          ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "InstallLocation", &location));
      EXPECT_EQ(location, pPlugins);
      EXPECT_EQ(ChangesOutside(Differences(row.twoFolders ? base : ready, World()),
                               {pPlugins, row.setIni}),
                "");
      std::string iniFile;
      if (FileExists(record)) {
        EXPECT_TRUE(ReadRegistryString(HKEY_LOCAL_MACHINE, kUninstallKey, "ZarnIniFile", &iniFile));
        EXPECT_EQ(iniFile, row.setIni) << "the entry's winamp.ini";
      }
      std::string kept = pPlugins + "\\vis_zarn.ini";
      if (ready.count(kept) != 0) {
        EXPECT_EQ(World()[kept], ready[kept]) << "the kept display choice";
      }
      if (!baseAttributes.empty()) {
        EXPECT_EQ(Attributes(row.setIni), baseAttributes) << "the attributes of " << row.setIni;
      }
      if (row.between) row.between();
    }
    if (row.inPlace) {
      // Its own exit code comes back only from a run in place.
      EXPECT_EQ(UninstallInPlace(pPlugins), row.uninstallExit);
    } else if (RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey)) {
      Uninstall();
    }
    Snapshot after = World();
    for (const auto& [path, bytes] : row.after) {
      if (bytes == kGone) {
        EXPECT_FALSE(FileExists(path)) << path;
      } else if (bytes == kThere) {
        EXPECT_TRUE(FileExists(path)) << path;
      } else {
        EXPECT_EQ(Ini(path), bytes) << path;
      }
      base.erase(path);
      after.erase(path);
    }
    EXPECT_EQ(Differences(base, after), "");
    EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  }
}

// Another program appending to winamp.ini while setup edits it, and while
// the uninstaller puts it back: not one of its lines is lost. Setup either
// sets the keys or stops with nothing changed; the uninstaller puts them
// back or stops with nothing changed. Three rounds, since a lost line
// needs an append to fall between the editor's read and its replacement.
TEST_F(InstallerTest, KeepsTheLinesAnotherProgramAppends) {
  std::string body;
  for (int i = 0; body.size() < 3500 * 1024; ++i) {
    body += "line" + std::to_string(i) + "=" + std::string(60, 'v') + "\r\n";
  }
  std::string iniPath = std::string(kPlayer) + "\\winamp.ini";
  std::string plugins = std::string(kPlayer) + "\\Plugins";
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    std::string before = kPlainIni + body;
    MakePlayer(kPlayer, &before);
    std::string appended;
    for (bool install : {true, false}) {
      Appender appender;
      ASSERT_TRUE(appender.Start(iniPath, 2));
      DWORD exitCode = install ? Install("/D=" + std::string(kPlayer)) : UninstallInPlace(plugins);
      std::vector<std::string> lines = appender.Stop();
      for (const std::string& line : lines) appended += line;
      ASSERT_FALSE(lines.empty()) << "nothing was appended";
      ASSERT_TRUE(exitCode == 0 || exitCode == kExitFailed) << exitCode;
      // Set after a good install and after a failed uninstall.
      bool set = (exitCode == 0) == install;
      std::string now = Ini(iniPath);
      EXPECT_TRUE(now == (set ? kPlainIniSet : kPlainIni) + body + appended)
          << (install ? "the install" : "the uninstall") << " ended with " << exitCode << "; "
          << lines.size() << " lines appended meanwhile; the file holds " << now.size()
          << " bytes of the " << (kPlainIni + body + appended).size() << " expected";
      if (install && exitCode != 0) break;
    }
  }
}

// The setup program's editor tells a file whose lines end in a lone CR
// (which it does not edit) from one with a lone CR among CR LF lines
// (which the read-back through the profile functions judges), so that the
// installer can say what is wrong with the file.
TEST_F(InstallerTest, TheEditorNamesACrOnlyFile) {
  struct Case {
    const char* name;
    std::string bytes;
    DWORD exitCode;
  };
  const Case cases[] = {
      {"CR-only", "[Winamp]\rvisplugin_name=vis_avs.dll\r", 20},
      {"a lone CR among CR LF lines", "[Winamp]\r\nx=1\ry=2\r\n", 0},
      {"one line without a line end", "[Winamp]", 0},
      {"empty", "", 0},
  };
  std::string ini = std::string(kRoot) + "\\winamp.ini";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(WriteFileBytes(ini, c.bytes));
    RunResult run = RunToEnd(Quoted(BuildPath("installer/zarn_ini.exe")) + " check " + Quoted(ini),
                             kRunTimeoutMs);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(Ini(ini), c.bytes);
  }
}

// The uninstaller knows its folder by its full long name: given by its 8.3
// name (a folder with spaces spelled without them), it runs in place, puts
// the file back, and knows the entry for its own.
TEST_F(InstallerTest, TheUninstallerTakesItsFolderByItsShortName) {
  std::string player = std::string(kRoot) + "\\My Winamp Player";
  std::string plugins = player + "\\Plugins";
  MakePlayer(player, &kPlainIni);
  Snapshot before = World();
  ASSERT_EQ(Install("/D=" + player), 0u);
  std::string shortName = ShortPath(plugins);
  ASSERT_EQ(shortName.find(' '), std::string::npos) << shortName;
  EXPECT_EQ(UninstallInPlace(shortName), 0u);
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
  // Run in place, it cannot delete itself.
  Snapshot after = World();
  after.erase(plugins);
  after.erase(plugins + "\\vis_zarn_uninstall.exe");
  EXPECT_EQ(Differences(before, after), "");
}

namespace {

constexpr DWORD kExitLauncherDamaged = 12;
constexpr DWORD kExitLauncherNoTemp = 13;
constexpr DWORD kExitLauncherNotStarted = 14;
constexpr DWORD kExitLauncherNoFolder = 15;

// The system's temporary folder, as the uninstaller's launcher finds it.
std::string TempFolder() {
  wchar_t buffer[MAX_PATH + 1];
  DWORD length = GetTempPathW(MAX_PATH + 1, buffer);
  std::string path = length > 0 && length <= MAX_PATH ? Utf8(buffer) : "";
  if (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

// The launcher's working folders in the temporary folder, with what each
// holds.
Snapshot LauncherLeftovers() {
  std::vector<std::string> roots;
  WIN32_FIND_DATAW found;
  std::string temp = TempFolder();
  HANDLE search = FindFirstFileW(Wide(temp + "\\zarn-uninstall-*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      roots.push_back(temp + "\\" + Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  return TakeSnapshot(roots);
}

// The files the system deletes at its next start (MoveFileEx with
// MOVEFILE_DELAY_UNTIL_REBOOT), as one text.
std::string PendingDeletions() {
  HKEY key;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\CurrentControlSet\\Control\\Session Manager", 0,
                    KEY_READ, &key) != ERROR_SUCCESS) {
    return "";
  }
  std::vector<wchar_t> data(65536);
  DWORD size = static_cast<DWORD>(data.size() * sizeof(wchar_t)), type = 0;
  LONG result = RegQueryValueExW(key, L"PendingFileRenameOperations", nullptr, &type,
                                 reinterpret_cast<BYTE*>(data.data()), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) return "";
  std::wstring text(data.data(), size / sizeof(wchar_t));
  for (wchar_t& c : text) {
    if (c == L'\0') c = L'\n';
  }
  return Utf8(text);
}

}  // namespace

// What a user types in a Linux shell under Wine, and what Wine passes on:
// '_?=C:\Program Files\Winamp\Plugins' in quotes. The launcher takes it,
// quoted or not, last or not, runs the uninstaller in place and returns its
// own exit code: 0 removed (the launcher itself stays, as any program run
// from the folder), 4 with the player running, 2 with the DLL in use, 11
// with a winamp.ini that cannot be put back, and the arguments before or
// after (/ZARNSTRICT) reach the uninstaller. Without _?= the first process
// ends at once with 0 and the removal from a copy takes the launcher too.
// Each run leaves nothing in the temporary folder but, after a hand-over,
// the copy itself, which the system deletes at its next start.
TEST_F(InstallerTest, TheUninstallerTakesAQuotedFolderAndReturnsItsOwnCode) {
  const std::string player = programFiles_;
  const std::string plugins = player + "\\Plugins";
  const std::string launcher = plugins + "\\vis_zarn_uninstall.exe";
  const std::string ini = player + "\\winamp.ini";
  const char kUtf16[] = "\xff\xfe[\0W\0i\0n\0a\0m\0p\0]\0\r\0\n\0";
  const std::string utf16(kUtf16, sizeof(kUtf16) - 1);
  HANDLE held = INVALID_HANDLE_VALUE;
  std::string error;
  enum Outcome { kRemoved, kRemovedButIni, kUnchanged };
  struct Row {
    const char* name;
    std::string arguments;          // after the launcher's quoted name
    std::function<void()> between;  // after the install, before the uninstall
    DWORD exitCode;
    Outcome outcome;
    bool handOver;  // no _?=: the launcher goes too
  };
  const std::string quoted = Quoted("_?=" + plugins);
  const Row rows[] = {
      {"quoted, last", "/S " + quoted, nullptr, 0, kRemoved, false},
      {"quoted, before another argument", quoted + " /S", nullptr, 0, kRemoved, false},
      {"unquoted, spaces and all", "/S _?=" + plugins, nullptr, 0, kRemoved, false},
      {"unquoted, the folder in quotes", "/S _?=" + Quoted(plugins), nullptr, 0, kRemoved, false},
      {"quoted, the player running", "/S " + quoted,
       [&] { ASSERT_TRUE(player_.Start(player + "\\winamp.exe", &error)) << error; },
       kExitPlayerRunning, kUnchanged, false},
      {"quoted, the DLL in use", "/S " + quoted,
       [&] {
         // Readers are let in (the snapshot reads it); a rename is not.
         held = CreateFileA((plugins + "\\vis_zarn.dll").c_str(), GENERIC_READ, FILE_SHARE_READ,
                            nullptr, OPEN_EXISTING, 0, nullptr);
         ASSERT_NE(held, INVALID_HANDLE_VALUE);
       },
       kExitFailed, kUnchanged, false},
      {"quoted, winamp.ini turned UTF-16", "/S " + quoted,
       [&] { ASSERT_TRUE(WriteFileBytes(ini, utf16)); }, kExitIniNotPutBack, kRemovedButIni,
       false},
      {"quoted, winamp.ini turned UTF-16, /ZARNSTRICT after it", "/S " + quoted + " /ZARNSTRICT",
       [&] { ASSERT_TRUE(WriteFileBytes(ini, utf16)); }, kExitFailed, kUnchanged, false},
      {"no _?=", "/S", nullptr, 0, kRemoved, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    MakePlayer(player, &kPlainIni);
    Snapshot before = World();
    ASSERT_EQ(Install("/D=" + player), 0u);
    if (row.between) row.between();
    Snapshot installed = World();
    std::string entry = RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey);
    Snapshot leftovers = LauncherLeftovers();
    RunResult run = RunToEnd(Quoted(launcher) + " " + row.arguments, kRunTimeoutMs);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);
    held = INVALID_HANDLE_VALUE;
    player_.Stop();
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.finished) << "still running after a minute";
    EXPECT_EQ(run.exitCode, row.exitCode);
    Snapshot after = World();
    if (row.outcome == kUnchanged) {
      EXPECT_EQ(Differences(installed, after), "");
      EXPECT_EQ(RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey), entry);
    } else {
      if (!row.handOver) {
        // Run from the folder, the launcher stays there.
        EXPECT_TRUE(FileExists(launcher));
        after.erase(launcher);
        after.erase(plugins);
      }
      if (row.outcome == kRemovedButIni) {
        EXPECT_EQ(Ini(ini), utf16);
        before.erase(ini);
        after.erase(ini);
      }
      EXPECT_EQ(Differences(before, after), "");
      EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
    }
    // What the launcher left in the temporary folder: nothing, or the copy
    // of a hand-over, held by the system until its next start.
    std::string added = Differences(leftovers, LauncherLeftovers());
    if (row.handOver) {
      ASSERT_EQ(added.find("added: "), 0u) << added;
      std::string folder = added.substr(7, added.find('\n') - 7);
      EXPECT_EQ(added, "added: " + folder + "\nadded: " + folder + "\\vis_zarn_uninstall.exe\n");
      std::string pending = PendingDeletions();
      EXPECT_NE(pending.find(folder + "\\vis_zarn_uninstall.exe\n"), std::string::npos) << pending;
      EXPECT_NE(pending.find(folder + "\n"), std::string::npos) << pending;
    } else {
      EXPECT_EQ(added, "");
      // Run in place, the launcher is no hand-over's copy: nothing of the
      // player's is marked for deletion at the system's next start.
      std::string pending = PendingDeletions();
      EXPECT_EQ(pending.find(plugins), std::string::npos) << pending;
    }
  }
}

// A launcher whose file does not hold the whole uninstaller, or that cannot
// run it, changes nothing and ends with its own exit code, in either form
// of the command line; so does _?= without a folder.
TEST_F(InstallerTest, ALauncherThatCannotRunTheUninstallerChangesNothing) {
  const std::string player = programFiles_;
  const std::string plugins = player + "\\Plugins";
  const std::string launcher = plugins + "\\vis_zarn_uninstall.exe";
  const std::string quoted = "/S " + Quoted("_?=" + plugins);
  const std::string noTemp = std::string(kRoot) + "\\no such folder";
  std::string bare;
  ASSERT_TRUE(ReadFileBytes(BuildPath("installer/zarn_uninstall.exe"), &bare));
  // A command line near the system's limit of 32767 characters: the copy's,
  // with its longer name in the temporary folder and _?= added, is over it.
  const std::string nearLimit = "/S /" + std::string(32740 - Quoted(launcher).size() - 5, 'x');
  struct Row {
    const char* name;
    std::function<void(std::string*)> damage;  // the launcher's bytes
    std::string arguments;
    DWORD exitCode;
    std::string temp;  // TEMP and TMP for the run ("": as they are)
  };
  const Row rows[] = {
      {"the trailer cut", [](std::string* b) { b->pop_back(); }, quoted, kExitLauncherDamaged, ""},
      {"the trailer cut, no _?=", [](std::string* b) { b->pop_back(); }, "/S",
       kExitLauncherDamaged, ""},
      {"the uninstaller truncated", [](std::string* b) { b->erase(b->size() / 2, 4096); }, quoted,
       kExitLauncherDamaged, ""},
      {"a byte of the uninstaller changed", [](std::string* b) { (*b)[b->size() / 2] ^= 1; },
       "/S", kExitLauncherDamaged, ""},
      {"the launcher alone", [&](std::string* b) { *b = bare; }, quoted, kExitLauncherDamaged, ""},
      {"an uninstaller that is no program",
       [&](std::string* b) {
         std::string text = std::string(kRoot) + "\\text.exe", joined = std::string(kRoot) + "\\j";
         ASSERT_TRUE(WriteFileBytes(text, "not a program"));
         RunResult join = RunToEnd(Quoted(BuildPath("installer/zarn_join.exe")) + " " +
                                       Quoted(BuildPath("installer/zarn_uninstall.exe")) + " " +
                                       Quoted(text) + " " + Quoted(joined),
                                   kRunTimeoutMs);
         ASSERT_EQ(join.exitCode, 0u);
         ASSERT_TRUE(ReadFileBytes(joined, b));
         DeleteFileA(text.c_str());
         DeleteFileA(joined.c_str());
       },
       quoted, kExitLauncherNotStarted, ""},
      {"_?= without a folder", nullptr, "/S _?=", kExitLauncherNoFolder, ""},
      {"a temporary folder that is not there", nullptr, quoted, kExitLauncherNoTemp, noTemp},
      {"a temporary folder that is not there, no _?=", nullptr, "/S", kExitLauncherNoTemp,
       noTemp},
      {"a command line the copy could not be given", nullptr, nearLimit,
       kExitLauncherNotStarted, ""},
      {"a temporary folder's name longer than a path may be", nullptr, quoted,
       kExitLauncherNoTemp, std::string(kRoot) + "\\" + std::string(300, 't')},
  };
  std::string oldTemp = Environment("TEMP"), oldTmp = Environment("TMP");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Clean();
    CreateDirectoryA(kRoot, nullptr);
    MakePlayer(player, &kPlainIni);
    ASSERT_EQ(Install("/D=" + player), 0u);
    if (row.damage) {
      std::string bytes;
      ASSERT_TRUE(ReadFileBytes(launcher, &bytes));
      row.damage(&bytes);
      ASSERT_TRUE(WriteFileBytes(launcher, bytes));
    }
    Snapshot installed = World();
    std::string entry = RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey);
    Snapshot leftovers = LauncherLeftovers();
    if (!row.temp.empty()) {
      SetEnvironmentVariableA("TEMP", row.temp.c_str());
      SetEnvironmentVariableA("TMP", row.temp.c_str());
    }
    RunResult run = RunToEnd(Quoted(launcher) + " " + row.arguments, kRunTimeoutMs);
    SetEnvironmentVariableA("TEMP", oldTemp.empty() ? nullptr : oldTemp.c_str());
    SetEnvironmentVariableA("TMP", oldTmp.empty() ? nullptr : oldTmp.c_str());
    EXPECT_EQ(run.error, "");
    EXPECT_TRUE(run.finished) << "still running after a minute";
    EXPECT_EQ(run.exitCode, row.exitCode);
    EXPECT_EQ(Differences(installed, World()), "");
    EXPECT_EQ(RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey), entry);
    EXPECT_EQ(Differences(leftovers, LauncherLeftovers()), "");
  }
}

namespace {

struct FoundBox {
  DWORD process;
  HWND box;
};

BOOL CALLBACK FindBoxOf(HWND window, LPARAM context) {
  FoundBox* found = reinterpret_cast<FoundBox*>(context);
  DWORD owner = 0;
  wchar_t name[16];
  GetWindowThreadProcessId(window, &owner);
  if (owner == found->process && GetClassNameW(window, name, 16) > 0 &&
      std::wstring(name) == L"#32770") {
    found->box = window;
    return FALSE;
  }
  return TRUE;
}

BOOL CALLBACK CollectText(HWND window, LPARAM context) {
  wchar_t text[2048];
  if (GetWindowTextW(window, text, 2048) > 0) {
    *reinterpret_cast<std::string*>(context) += Utf8(text) + "\n";
  }
  return TRUE;
}

// A program run with its window up to its first message box, the first
// thing it waits on the user for (WaitForInputIdle, bounded): the box's
// title and text are read, then OK closes it and the program's end is
// waited for (bounded).
struct BoxRun {
  bool box = false;
  std::string title, text;
  DWORD exitCode = STILL_ACTIVE;
};

BoxRun RunToItsBox(const std::string& commandLine) {
  BoxRun run;
  std::wstring line = Wide(commandLine);
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return run;
  }
  WaitForInputIdle(process.hProcess, 30000);
  FoundBox found = {process.dwProcessId, nullptr};
  EnumWindows(FindBoxOf, reinterpret_cast<LPARAM>(&found));
  if (found.box != nullptr) {
    run.box = true;
    wchar_t title[256] = {};
    GetWindowTextW(found.box, title, 256);
    run.title = Utf8(title);
    EnumChildWindows(found.box, CollectText, reinterpret_cast<LPARAM>(&run.text));
    PostMessageW(found.box, WM_COMMAND, IDOK, 0);
  }
  if (WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) {
    TerminateProcess(process.hProcess, 99);
    WaitForSingleObject(process.hProcess, 10000);
  }
  GetExitCodeProcess(process.hProcess, &run.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return run;
}

}  // namespace

// Run by hand (no /S), a launcher that cannot run the uninstaller says so
// in one message box and ends with its code once the box is closed;
// silent, it shows none (the rows above would not end).
TEST_F(InstallerTest, ALauncherFailureSaysSoInOneBoxUnlessSilent) {
  const std::string plugins = programFiles_ + "\\Plugins";
  const std::string launcher = plugins + "\\vis_zarn_uninstall.exe";
  MakePlayer(programFiles_, &kPlainIni);
  ASSERT_EQ(Install("/D=" + programFiles_), 0u);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(launcher, &bytes));
  bytes.pop_back();
  ASSERT_TRUE(WriteFileBytes(launcher, bytes));
  Snapshot installed = World();

  BoxRun run = RunToItsBox(Quoted(launcher) + " " + Quoted("_?=" + plugins));
  EXPECT_TRUE(run.box) << "no message box";
  EXPECT_EQ(run.title, "Zarn Uninstall");
  EXPECT_NE(run.text.find("does not hold the whole uninstaller"), std::string::npos) << run.text;
  EXPECT_NE(run.text.find("Nothing has been changed"), std::string::npos) << run.text;
  EXPECT_EQ(run.exitCode, kExitLauncherDamaged);
  EXPECT_EQ(Differences(installed, World()), "");
}

// The launcher asks for administrator rights in its manifest, as the NSIS
// uninstaller it starts does: the system elevates it once, and the
// uninstaller inherits them (an unelevated launcher could not start it).
TEST_F(InstallerTest, TheLauncherAsksForAdministratorRights) {
  HMODULE module = LoadLibraryExW(Wide(BuildPath("installer/zarn_uninstall.exe")).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
  ASSERT_NE(found, nullptr) << "no manifest";
  HGLOBAL data = LoadResource(module, found);
  std::string manifest(static_cast<const char*>(LockResource(data)), SizeofResource(module, found));
  FreeLibrary(module);
  EXPECT_NE(manifest.find("level=\"requireAdministrator\""), std::string::npos) << manifest;
}

// A Plugins folder without room for the uninstaller (a player folder on a
// small file system, its newer vis_zarn.dll kept): the joined uninstaller
// cannot be written whole, so the install stops, nothing changed, and no
// part of the file is left.
TEST_F(InstallerTest, NoRoomForTheUninstallerChangesNothing) {
  ULARGE_INTEGER total = {};
  if (!GetDiskFreeSpaceExA(kSmallFs, nullptr, &total, nullptr) || total.QuadPart > 1024 * 1024) {
    std::printf("skipped: no small file system at %s (it needs root)\n", kSmallFs);
    return;
  }
  const std::string player = std::string(kSmallFs) + "\\Winamp";
  const std::string plugins = player + "\\Plugins";
  ASSERT_TRUE(CreateDirectoryA(player.c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA(plugins.c_str(), nullptr));
  // Setup only looks for winamp.exe; the stand-in would not fit.
  ASSERT_TRUE(WriteFileBytes(player + "\\winamp.exe", "MZ"));
  ASSERT_TRUE(WriteFileBytes(player + "\\winamp.ini", kPlainIni));
  std::string newer;
  ASSERT_TRUE(ReadFileBytes(BuildPath("tests/installer/vis_version_newer.dll"), &newer));
  ASSERT_TRUE(WriteFileBytes(plugins + "\\vis_zarn.dll", newer));
  // Less room than the uninstaller needs, whatever its size.
  FILE* filler = _wfopen(Wide(std::string(kSmallFs) + "\\filler").c_str(), L"wb");
  ASSERT_NE(filler, nullptr);
  std::string block(4096, 'f');
  ULARGE_INTEGER free = {};
  while (GetDiskFreeSpaceExA(kSmallFs, &free, nullptr, nullptr) && free.QuadPart > 64 * 1024 &&
         std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
         std::fflush(filler) == 0) {
  }
  std::fclose(filler);
  std::string uninstaller;
  ASSERT_TRUE(ReadFileBytes(BuildPath("installer/zarn_uninstall.exe"), &uninstaller));
  ASSERT_LT(free.QuadPart, uninstaller.size()) << "room for the launcher alone";
  Snapshot before = World();
  // The joiner alone: its own exit code, and no part of the file left.
  std::string out = plugins + "\\joined.exe";
  RunResult join = RunToEnd(Quoted(BuildPath("installer/zarn_join.exe")) + " " +
                                Quoted(BuildPath("installer/zarn_uninstall.exe")) + " " +
                                Quoted(BuildPath("installer/zarn_ini.exe")) + " " + Quoted(out),
                            kRunTimeoutMs);
  EXPECT_EQ(join.exitCode, 3u);
  EXPECT_FALSE(FileExists(out));
  EXPECT_EQ(Install("/D=" + player), kExitFailed);
  EXPECT_EQ(Differences(before, World()), "");
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// The setup program's joiner refuses inputs it cannot use, with its own
// exit code and no output file: an empty uninstaller (a launcher would
// carry nothing it can run), a missing one, a missing launcher, and a
// command line without its three files.
TEST_F(InstallerTest, TheJoinerRefusesWhatItCannotUse) {
  const std::string root = kRoot;
  const std::string launcher = BuildPath("installer/zarn_uninstall.exe");
  const std::string uninstaller = BuildPath("installer/zarn_ini.exe");
  const std::string empty = root + "\\empty.exe", out = root + "\\joined.exe";
  ASSERT_TRUE(WriteFileBytes(empty, ""));
  struct Case {
    const char* name;
    std::string arguments;
    DWORD exitCode;
  };
  const Case cases[] = {
      {"an empty uninstaller", Quoted(launcher) + " " + Quoted(empty) + " " + Quoted(out), 2},
      {"an empty launcher", Quoted(empty) + " " + Quoted(uninstaller) + " " + Quoted(out), 2},
      {"no uninstaller", Quoted(launcher) + " " + Quoted(root + "\\none.exe") + " " + Quoted(out),
       2},
      {"no launcher", Quoted(root + "\\none.exe") + " " + Quoted(uninstaller) + " " + Quoted(out),
       2},
      {"two files only", Quoted(launcher) + " " + Quoted(uninstaller), 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult run = RunToEnd(Quoted(BuildPath("installer/zarn_join.exe")) + " " + c.arguments,
                             kRunTimeoutMs);
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_FALSE(FileExists(out));
  }
  // And joins what it can.
  RunResult run = RunToEnd(Quoted(BuildPath("installer/zarn_join.exe")) + " " + Quoted(launcher) +
                               " " + Quoted(uninstaller) + " " + Quoted(out),
                           kRunTimeoutMs);
  EXPECT_EQ(run.exitCode, 0u);
  std::string joined, a, b;
  ASSERT_TRUE(ReadFileBytes(out, &joined));
  ASSERT_TRUE(ReadFileBytes(launcher, &a));
  ASSERT_TRUE(ReadFileBytes(uninstaller, &b));
  EXPECT_EQ(joined.size(), a.size() + b.size() + 20);
  EXPECT_TRUE(joined.compare(0, a.size() + b.size(), a + b) == 0) << "the launcher, then the uninstaller";
}

// Run with its window, setup says in its box what is wrong with a /D= that
// a Linux shell left drive-relative (an unquoted C:\My Apps loses its
// backslashes), before anything changes.
TEST_F(InstallerTest, SetupSaysWhyADriveRelativeFolderIsRefused) {
  MakePlayer(kPlayer, &kPlainIni);
  Snapshot before = World();
  // No page comes before the box.
  BoxRun run = RunToItsBox(Quoted(SetupProgram()) + " /D=C:My");
  EXPECT_TRUE(run.box) << "no message box";
  for (const char* part : {"(C:My): it names a drive without a backslash after it",
                           "A Linux shell leaves such a path from an unquoted /D=C:\\My Apps\\Winamp",
                           "put the argument in quotes", "Nothing has been changed."}) {
    EXPECT_NE(run.text.find(part), std::string::npos) << "the box says: " << run.text;
  }
  EXPECT_EQ(run.exitCode, kExitBadD);
  EXPECT_EQ(Differences(before, World()), "");
  EXPECT_FALSE(RegistryKeyExists(HKEY_LOCAL_MACHINE, kUninstallKey));
}

// A temporary folder where the launcher can make its working folder but
// not the file in it (a small file system with one free entry for a file
// or folder): it ends with its own code and takes its folder away again.
TEST_F(InstallerTest, ALauncherThatCannotWriteItsCopyChangesNothing) {
  ULARGE_INTEGER total = {};
  if (!GetDiskFreeSpaceExA(kSmallFs, nullptr, &total, nullptr) || total.QuadPart > 1024 * 1024) {
    std::printf("skipped: no small file system at %s (it needs root)\n", kSmallFs);
    return;
  }
  const std::string plugins = programFiles_ + "\\Plugins";
  MakePlayer(programFiles_, &kPlainIni);
  ASSERT_EQ(Install("/D=" + programFiles_), 0u);
  // Empty files until no entry is left, then one entry free again.
  const std::string filler = std::string(kSmallFs) + "\\filler";
  ASSERT_TRUE(CreateDirectoryA(filler.c_str(), nullptr));
  int count = 0;
  while (count < 1000 && WriteFileBytes(filler + "\\" + std::to_string(count), "")) ++count;
  ASSERT_GT(count, 0);
  ASSERT_LT(count, 1000) << "the file system has no limit on its entries";
  ASSERT_TRUE(DeleteFileA((filler + "\\0").c_str()));
  Snapshot installed = World();
  std::string entry = RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey);
  std::string oldTemp = Environment("TEMP"), oldTmp = Environment("TMP");
  SetEnvironmentVariableA("TEMP", kSmallFs);
  SetEnvironmentVariableA("TMP", kSmallFs);
  RunResult run = RunToEnd(Quoted(plugins + "\\vis_zarn_uninstall.exe") + " /S " +
                               Quoted("_?=" + plugins),
                           kRunTimeoutMs);
  SetEnvironmentVariableA("TEMP", oldTemp.empty() ? nullptr : oldTemp.c_str());
  SetEnvironmentVariableA("TMP", oldTmp.empty() ? nullptr : oldTmp.c_str());
  EXPECT_TRUE(run.finished);
  EXPECT_EQ(run.exitCode, kExitLauncherNoTemp);
  EXPECT_EQ(Differences(installed, World()), "");
  EXPECT_EQ(RegistryKeyText(HKEY_LOCAL_MACHINE, kUninstallKey), entry);
}
