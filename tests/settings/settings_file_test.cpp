#include <gtest/gtest.h>

#include <d3d.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "plugin/settings_file.h"
#include "settings_support.h"

namespace {

// Width stands last here and before Height in the Unix sample further down; both are accepted, so
// the order of the keys is free. The array ends in a zero byte that is not part of the record.
const char kGood[] =
    "; a comment\r\n"
    "[Display]\r\n"
    "Driver={5A7E0001-1234-4321-0102-030405060708}\r\n"
    "DriverName=\\\\.\\DISPLAY2\r\n"
    "Device={84E63DE0-46AA-11CF-816F-0000C020156E}\r\n"
    "Height=600\r\n"
    "BitsPerPixel=32\r\n"
    "Width=800\r\n";

std::string Good() { return kGood; }

// Replaces the first match only. The piece must occur in the text: otherwise find gives npos and
// std::string::replace throws.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  text.replace(text.find(from), from.size(), to);
  return text;
}

// Passes the length along, so a text with a zero byte inside reaches the parser whole. Callers
// that want just the verdict leave out the second argument.
bool Parses(const std::string& text, DisplayChoice* out = nullptr) {
  DisplayChoice ignored;
  return ParseSettings(text.data(), static_cast<DWORD>(text.size()), out ? out : &ignored);
}

TEST(SettingsText, TheWritersTextReadsBackAsTheSameChoice) {
  // Starting from zeros leaves primaryDriver false, which makes this a choice by driver GUID.
  DisplayChoice monitor = {};
  monitor.driverGuid = MONITOR_DRIVER_GUID;
  lstrcpyA(monitor.driverName, MONITOR_DRIVER_NAME);
  monitor.deviceGuid = HAL_DEVICE_GUID;
  monitor.width = 1024;
  monitor.height = 768;
  monitor.bitsPerPixel = 16;
  // One choice by GUID and one on the primary driver, as the two are told apart in the text. The
  // parser gets the length that FormatSettings returned, so that length has to be exact.
  for (const DisplayChoice& choice : {monitor, PrimaryChoice(IID_IDirect3DRGBDevice, 320, 200, 8)}) {
    char text[1024];
    const DWORD length = FormatSettings(choice, text, sizeof(text));
    ASSERT_GT(length, 0u);
    DisplayChoice back;
    ASSERT_TRUE(ParseSettings(text, length, &back)) << text;
    EXPECT_TRUE(SameDisplayChoice(back, choice)) << text;
  }
  DisplayChoice parsed;
  ASSERT_TRUE(Parses(Good(), &parsed));
  EXPECT_FALSE(parsed.primaryDriver);
  EXPECT_TRUE(IsEqualGUID(parsed.driverGuid, MONITOR_DRIVER_GUID));
  EXPECT_STREQ(parsed.driverName, MONITOR_DRIVER_NAME);
  EXPECT_TRUE(IsEqualGUID(parsed.deviceGuid, HAL_DEVICE_GUID));
  EXPECT_EQ(parsed.width, 800u);
  EXPECT_EQ(parsed.height, 600u);
  EXPECT_EQ(parsed.bitsPerPixel, 32u);
}

// A record kept in the user's place for a host names the host's place, in
// any script; one without the line names none.
TEST(SettingsText, TheHostARecordStandsForReadsBack) {
  const DisplayChoice choice = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16);
  const wchar_t host[] = L"C:\\h\\dll\x03a9 M\x00fcller \x65e5\\Plugins\\vis_zarn.ini";
  char text[2048];
  DWORD length = FormatSettings(choice, text, sizeof(text), host);
  ASSERT_GT(length, 0u);
  DisplayChoice back;
  WCHAR forHost[MAX_PATH] = L"junk";
  ASSERT_TRUE(ParseSettings(text, length, &back, forHost)) << text;
  EXPECT_TRUE(SameDisplayChoice(back, choice));
  EXPECT_EQ(std::wstring(forHost), host);

  length = FormatSettings(choice, text, sizeof(text));
  ASSERT_GT(length, 0u);
  lstrcpyW(forHost, L"junk");
  ASSERT_TRUE(ParseSettings(text, length, &back, forHost)) << text;
  EXPECT_EQ(std::wstring(forHost), L"");
  // The longest place there is, in characters of three UTF-8 bytes each.
  const std::wstring longest(MAX_PATH - 1, L'\x65e5');
  length = FormatSettings(choice, text, sizeof(text), longest.c_str());
  ASSERT_GT(length, 0u);
  ASSERT_TRUE(ParseSettings(text, length, &back, forHost));
  EXPECT_EQ(std::wstring(forHost), longest);
  // With less room than the whole text, none; with room, the text ends
  // with its zero.
  EXPECT_EQ(FormatSettings(choice, text, length, longest.c_str()), 0u);
  for (const wchar_t* place : {host, L""}) {
    FillMemory(text, sizeof(text), 'x');
    length = FormatSettings(choice, text, sizeof(text), place);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(text[length], '\0');
  }

  for (const std::string& damaged : {Good() + "ForHost=\r\n", Good() + "ForHost=C:\\\xff\xfe\r\n",
                                     Good() + "ForHost=C:\\a\r\nForHost=C:\\b\r\n"}) {
    EXPECT_FALSE(Parses(damaged)) << damaged;
  }
}

// Every text cut short of its end is refused, wherever it was cut: the
// writer ends each line, so a cut shows.
TEST(SettingsText, EveryCutTextIsRefused) {
  // The cut is the length given: the whole text stays in memory behind it,
  // where the parser must not look.
  const std::string text = Good();
  DisplayChoice ignored;
  // Stops one short of the whole text. The cuts in the last line matter most: after "Width=80" the
  // record would look complete with a width of 80, and even "Width=800" without its line end has
  // to be refused.
  for (size_t length = 0; length < text.size(); ++length) {
    EXPECT_FALSE(ParseSettings(text.data(), static_cast<DWORD>(length), &ignored))
        << "cut after " << length << " bytes";
  }
}

// The limits are tried one step outside: 16385 where 16384 is the most. "000000800" is in range by
// value and falls by its nine digits. The overlong text adds nothing but a comment line to a good
// record, so its length alone speaks against it.
TEST(SettingsText, DamagedOrForeignTextsAreRefused) {
  // The literals with odd bytes are split on purpose: "\0" followed directly by "00" would be read
  // as one octal escape, and "\x01" would take the "0" behind it. The length 9 covers the seven
  // characters of "Width=8", the zero byte and one "0".
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"binary: a zero byte", Replace(Good(), "Width=800", std::string("Width=8\0" "00", 9))},
      {"binary: a control byte", Replace(Good(), "Height=600", "Height=6\x01" "0")},
      {"width 0", Replace(Good(), "Width=800", "Width=0")},
      {"width above 16384", Replace(Good(), "Width=800", "Width=16385")},
      {"height 0", Replace(Good(), "Height=600", "Height=0")},
      {"height above 16384", Replace(Good(), "Height=600", "Height=16385")},
      {"a negative width", Replace(Good(), "Width=800", "Width=-800")},
      {"a width with more digits than fit", Replace(Good(), "Width=800", "Width=000000800")},
      {"a width that is no number", Replace(Good(), "Width=800", "Width=wide")},
      {"a width with a tail", Replace(Good(), "Width=800", "Width=800x")},
      {"an empty height", Replace(Good(), "Height=600", "Height=")},
      {"a depth no mode has", Replace(Good(), "BitsPerPixel=32", "BitsPerPixel=15")},
      {"a depth in words", Replace(Good(), "BitsPerPixel=32", "BitsPerPixel=thirty-two")},
      {"a driver GUID without braces",
       Replace(Good(), "{5A7E0001-1234-4321-0102-030405060708}", "5A7E0001-1234-4321-0102-030405060708")},
      {"a driver GUID with a non-hex digit",
       Replace(Good(), "{5A7E0001-1234", "{5A7E000G-1234")},
      {"a device GUID one digit short",
       Replace(Good(), "{84E63DE0-46AA-11CF-816F-0000C020156E}", "{84E63DE0-46AA-11CF-816F-0000C020156}")},
      {"an empty driver name", Replace(Good(), "DriverName=\\\\.\\DISPLAY2", "DriverName=")},
      {"a driver name longer than any", Replace(Good(), "DriverName=\\\\.\\DISPLAY2",
                                                "DriverName=" + std::string(64, 'n'))},
      {"a doubled key", Good() + "Width=640\r\n"},
      {"a missing key", Replace(Good(), "Height=600\r\n", "")},
      {"the keys in another section", Replace(Good(), "[Display]", "[Other]")},
      {"no section at all", Replace(Good(), "[Display]\r\n", "")},
      {"a line that is no key", Replace(Good(), "Width=800", "Width 800")},
      {"a text longer than the read limit", Good() + "; " + std::string(SETTINGS_READ_LIMIT, 'x') + "\r\n"},
  };
  // If the unchanged record failed to parse, every refusal below would pass without proving
  // anything.
  ASSERT_TRUE(Parses(Good()));
  for (const auto& c : cases) EXPECT_FALSE(Parses(c.text)) << c.what;
}

// An unknown key in the section is passed over, while a known one given twice is refused. The
// Width=1 under [Later] must count as neither a second width nor a new value.
TEST(SettingsText, WhatAnEditorMayDoIsAccepted) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"Unix line ends", "[Display]\nDriver=primary\nDriverName=display\n"
                         "Device={84E63DE0-46AA-11CF-816F-0000C020156E}\nWidth=640\nHeight=480\n"
                         "BitsPerPixel=16\n"},
      {"keys and section in other case", Replace(Replace(Good(), "[Display]", "[DISPLAY]"),
                                                 "BitsPerPixel", "bitsperpixel")},
      {"a key of a later version", Good() + "Refresh=60\r\n"},
      {"another section after it", Good() + "[Later]\r\nWidth=1\r\n"},
  };
  for (const auto& c : cases) EXPECT_TRUE(Parses(c.text)) << c.what;
}

// ReadFile through the seam, counting what is asked and what comes.
DWORD g_bytesAsked = 0;
// Adds up the sizes asked for, not the bytes delivered, so a single oversized request shows even
// when the file is short.
BOOL WINAPI CountingReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                             LPOVERLAPPED overlapped) {
  g_bytesAsked += size;
  return ReadFile(file, buffer, size, read, overlapped);
}

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(folder_.path().empty());
    g_bytesAsked = 0;
    g_platform.ReadFile = CountingReadFile;
  }
  // Runs after a failed ASSERT too, so no hook reaches the next test.
  void TearDown() override { ResetPlatform(); }
  std::string File() const { return folder_.Join("vis_zarn.ini"); }

  TempFolder folder_;
};

// Whatever stands at the file's place, reading it gives no choice, never a
// wait, and never more than the limit's worth of reading.
TEST_F(SettingsFileTest, DamagedFilesGiveNoChoice) {
  DisplayChoice choice;
  ASSERT_TRUE(WriteWholeFile(File(), Good()));
  ASSERT_TRUE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "the good file itself";
  DeleteFileA(File().c_str());

  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "missing";
  ASSERT_TRUE(WriteWholeFile(File(), ""));
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "empty";
  ASSERT_TRUE(WriteWholeFile(File(), Good().substr(0, 60)));
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "truncated";
  std::string binary(512, '\0');
  for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>(i * 7);
  ASSERT_TRUE(WriteWholeFile(File(), binary));
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "binary";

  // Locked: another program holds it open without sharing.
  ASSERT_TRUE(WriteWholeFile(File(), Good()));
  HANDLE locked = CreateFileA(File().c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(locked, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "locked";
  CloseHandle(locked);

  // Huge: 50 MB whose first SETTINGS_READ_LIMIT bytes are a whole, good
  // record (padded with a comment line), so only its length tells.
  std::string start = Good() + "; ";
  start += std::string(SETTINGS_READ_LIMIT - start.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(start.size(), SETTINGS_READ_LIMIT);
  ASSERT_TRUE(Parses(start));
  HANDLE huge = CreateFileA(File().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(huge, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(huge, start.data(), static_cast<DWORD>(start.size()), &written, nullptr));
  SetFilePointer(huge, 50 * 1024 * 1024, nullptr, FILE_BEGIN);
  ASSERT_TRUE(SetEndOfFile(huge));
  CloseHandle(huge);
  g_bytesAsked = 0;
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "huge";
  EXPECT_LE(g_bytesAsked, SETTINGS_READ_LIMIT + 1) << "read more than the limit of a huge file";
  DeleteFileA(File().c_str());

  ASSERT_TRUE(CreateDirectoryA(File().c_str(), nullptr));
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "a directory of that name";
  RemoveDirectoryA(File().c_str());
}

// ReadFile as a network share or a slow disk may answer: at most 1 KB a
// call, so that the reads end on the limit itself.
BOOL WINAPI ReadInPieces(HANDLE file, LPVOID buffer, DWORD size, LPDWORD read,
                         LPOVERLAPPED overlapped) {
  return ReadFile(file, buffer, size < 1024 ? size : 1024, read, overlapped);
}

// A file a few bytes longer than a record may be, whose first
// SETTINGS_READ_LIMIT bytes are a whole record, is no record, however the
// reads hand it out: the length shows only in the byte after the limit.
TEST_F(SettingsFileTest, AFileLongerThanTheLimitGivesNoChoiceReadInPieces) {
  std::string start = Good() + "; ";
  start += std::string(SETTINGS_READ_LIMIT - start.size() - 2, 'x') + "\r\n";
  ASSERT_EQ(start.size(), SETTINGS_READ_LIMIT);
  DisplayChoice choice;
  g_platform.ReadFile = ReadInPieces;
  ASSERT_TRUE(WriteWholeFile(File(), start));
  EXPECT_TRUE(ReadSettingsFile(Wide(File()).c_str(), &choice)) << "a record of exactly the limit";
  for (const char* tail : {"x", "; more\r\n"}) {
    SCOPED_TRACE(tail);
    ASSERT_TRUE(WriteWholeFile(File(), start + tail));
    EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice));
  }
}

// A pipe at the file's place (a FIFO, under Wine) is not read: a read there
// could wait for a writer for good. This one holds a good record and is
// closed behind it, so a read would find the record.
HANDLE g_pipe = nullptr;
HANDLE WINAPI OpenThePipe(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  return g_pipe;
}

TEST_F(SettingsFileTest, APipeOfThatNameIsNotRead) {
  HANDLE writeEnd = nullptr;
  ASSERT_TRUE(CreatePipe(&g_pipe, &writeEnd, nullptr, 8192));
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(writeEnd, kGood, sizeof(kGood) - 1, &written, nullptr));
  CloseHandle(writeEnd);
  g_platform.CreateFileW = OpenThePipe;
  DisplayChoice choice;
  EXPECT_FALSE(ReadSettingsFile(Wide(File()).c_str(), &choice));
  EXPECT_EQ(g_bytesAsked, 0u) << "the pipe was read";
  // ReadSettingsFile closed the handle it was given.
  EXPECT_FALSE(CloseHandle(g_pipe)) << "the pipe was left open";
}

TEST_F(SettingsFileTest, AWriteCreatesTheFolderAndReplacesTheFile) {
  const std::string file = folder_.Join("Zarn\\vis_zarn.ini");
  const DisplayChoice first = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16);
  const DisplayChoice second = PrimaryChoice(HAL_DEVICE_GUID, 1024, 768, 32);
  ASSERT_TRUE(WriteSettingsFile(Wide(file).c_str(), first));
  ASSERT_TRUE(WriteSettingsFile(Wide(file).c_str(), second));
  DisplayChoice back;
  ASSERT_TRUE(ReadSettingsFile(Wide(file).c_str(), &back));
  EXPECT_TRUE(SameDisplayChoice(back, second));
  EXPECT_FALSE(Exists(Beside(file))) << "the file written beside stayed";
}

// The writer writes the file's path and ".new" first: a path that leaves
// no room for them in MAX_PATH is refused before anything is made.
TEST_F(SettingsFileTest, APathWithoutRoomForTheWritersNameIsRefused) {
  const DisplayChoice choice = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16);
  const size_t suffix = lstrlenW(SETTINGS_BESIDE_SUFFIX);
  for (size_t total : {size_t{MAX_PATH - 1}, size_t{MAX_PATH}}) {
    // The file's path and the suffix take 'total' characters.
    const std::string path = folder_.path() + "\\" +
                             std::string(total - suffix - folder_.path().size() - 1, 'n');
    const bool fits = total < MAX_PATH;
    EXPECT_EQ(WriteSettingsFile(Wide(path).c_str(), choice), fits) << total;
    EXPECT_EQ(Exists(path), fits) << total;
    DeleteFileA(path.c_str());
  }
}

// A name without a folder (or no name) is written nowhere: not under the
// working folder either.
TEST_F(SettingsFileTest, ANameWithoutAFolderIsNotWritten) {
  const DisplayChoice choice = PrimaryChoice(HAL_DEVICE_GUID, 800, 600, 16);
  for (const wchar_t* path : {L"", L"vis_zarn_here.ini"}) {
    EXPECT_FALSE(WriteSettingsFile(path, choice));
  }
  EXPECT_FALSE(Exists("vis_zarn_here.ini"));
  EXPECT_FALSE(Exists("vis_zarn_here.ini.new"));
  EXPECT_FALSE(Exists(".new"));
  DeleteFileA("vis_zarn_here.ini");
}

// A write that fails at any point leaves the old file exactly as it was and
// nothing beside it.

HANDLE WINAPI RefuseCreate(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE) {
  SetLastError(ERROR_ACCESS_DENIED);
  return INVALID_HANDLE_VALUE;
}
BOOL WINAPI WriteHalf(HANDLE file, LPCVOID buffer, DWORD size, LPDWORD written, LPOVERLAPPED) {
  return WriteFile(file, buffer, size / 2, written, nullptr);
}
BOOL WINAPI RefuseMove(LPCWSTR, LPCWSTR, DWORD) {
  SetLastError(ERROR_ACCESS_DENIED);
  return FALSE;
}

TEST_F(SettingsFileTest, AFailedWriteLeavesTheOldFile) {
  const DisplayChoice next = PrimaryChoice(HAL_DEVICE_GUID, 1024, 768, 32);
  const char* const steps[] = {"the file beside cannot be made", "the disk is full",
                               "the old file cannot be replaced"};
  for (int step = 0; step < 3; ++step) {
    SCOPED_TRACE(steps[step]);
    ResetPlatform();
    ASSERT_TRUE(WriteWholeFile(File(), Good()));
    if (step == 0) g_platform.CreateFileW = RefuseCreate;
    if (step == 1) g_platform.WriteFile = WriteHalf;
    if (step == 2) g_platform.MoveFileExW = RefuseMove;
    EXPECT_FALSE(WriteSettingsFile(Wide(File()).c_str(), next));
    EXPECT_EQ(ReadWholeFile(File()), Good());
    EXPECT_FALSE(Exists(Beside(File()))) << "a half file stayed beside";
  }
  ResetPlatform();
  DeleteFileA(File().c_str());
  ASSERT_TRUE(CreateDirectoryA(File().c_str(), nullptr));
  EXPECT_FALSE(WriteSettingsFile(Wide(File()).c_str(), next)) << "over a directory";
  EXPECT_NE(GetFileAttributesA(File().c_str()) & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(Exists(Beside(File())));
  RemoveDirectoryA(File().c_str());
}

}  // namespace

namespace {

const char kWindowLines[] =
    "Windowed=1\r\n"
    "WindowLeft=-300\r\n"
    "WindowTop=40\r\n"
    "WindowWidth=512\r\n"
    "WindowHeight=384\r\n";

std::string GoodWindowed() { return Good() + kWindowLines; }

}  // namespace

// The window's lines: written once the picture has been in a window, read
// back as the same choice; without them a record is full screen.
TEST(SettingsText, TheWindowsPlaceReadsBackWithTheChoice) {
  DisplayChoice windowed = PrimaryChoice(IID_IDirect3DHALDevice, 640, 480, 16);
  windowed.windowed = true;
  windowed.windowLeft = -1200;
  windowed.windowTop = 30;
  windowed.windowWidth = 800;
  windowed.windowHeight = 450;
  DisplayChoice fullScreenWithPlace = windowed;
  fullScreenWithPlace.windowed = false;
  for (const DisplayChoice& choice : {windowed, fullScreenWithPlace}) {
    char text[1024];
    const DWORD length = FormatSettings(choice, text, sizeof(text));
    ASSERT_GT(length, 0u);
    DisplayChoice back;
    ASSERT_TRUE(ParseSettings(text, length, &back)) << text;
    EXPECT_TRUE(SameDisplayChoice(back, choice)) << text;
  }
  // A choice whose window was never used writes the record as before.
  char text[1024];
  const DWORD length =
      FormatSettings(PrimaryChoice(IID_IDirect3DHALDevice, 640, 480, 16), text, sizeof(text));
  EXPECT_EQ(std::string(text, length).find("Window"), std::string::npos) << text;

  DisplayChoice parsed;
  ASSERT_TRUE(Parses(Good(), &parsed));
  EXPECT_FALSE(parsed.windowed);
  EXPECT_EQ(parsed.windowWidth, 0u);
  ASSERT_TRUE(Parses(GoodWindowed(), &parsed));
  EXPECT_TRUE(parsed.windowed);
  EXPECT_EQ(parsed.windowLeft, -300);
  EXPECT_EQ(parsed.windowTop, 40);
  EXPECT_EQ(parsed.windowWidth, 512u);
  EXPECT_EQ(parsed.windowHeight, 384u);
}

TEST(SettingsText, DamagedWindowLinesMakeTheRecordNone) {
  const struct {
    const char* what;
    std::string text;
  } cases[] = {
      {"windowed neither 0 nor 1", Replace(GoodWindowed(), "Windowed=1", "Windowed=2")},
      {"windowed in words", Replace(GoodWindowed(), "Windowed=1", "Windowed=yes")},
      {"a line of the window's missing", Replace(GoodWindowed(), "WindowTop=40\r\n", "")},
      {"the window's place without its kind", Replace(GoodWindowed(), "Windowed=1\r\n", "")},
      {"only the kind", Good() + "Windowed=1\r\n"},
      {"a corner farther than any desktop",
       Replace(GoodWindowed(), "WindowLeft=-300", "WindowLeft=-32768")},
      {"a corner with two signs", Replace(GoodWindowed(), "WindowLeft=-300", "WindowLeft=--300")},
      {"a bare minus", Replace(GoodWindowed(), "WindowLeft=-300", "WindowLeft=-")},
      {"a width of 0", Replace(GoodWindowed(), "WindowWidth=512", "WindowWidth=0")},
      {"a height of 0", Replace(GoodWindowed(), "WindowHeight=384", "WindowHeight=0")},
      {"a width above 16384", Replace(GoodWindowed(), "WindowWidth=512", "WindowWidth=16385")},
      {"a height above 16384", Replace(GoodWindowed(), "WindowHeight=384", "WindowHeight=16385")},
      {"a negative size", Replace(GoodWindowed(), "WindowWidth=512", "WindowWidth=-512")},
      {"a doubled line", GoodWindowed() + "WindowTop=41\r\n"},
  };
  ASSERT_TRUE(Parses(GoodWindowed()));
  for (const auto& c : cases) EXPECT_FALSE(Parses(c.text)) << c.what;
  // The farthest corners that are taken.
  EXPECT_TRUE(Parses(Replace(GoodWindowed(), "WindowLeft=-300", "WindowLeft=-32767")));
  EXPECT_TRUE(Parses(Replace(GoodWindowed(), "WindowTop=40", "WindowTop=32767")));
  EXPECT_TRUE(Parses(Replace(GoodWindowed(), "Windowed=1", "Windowed=0")));
  // The sizes at both ends of their range.
  const std::string smallest =
      Replace(Replace(GoodWindowed(), "WindowWidth=512", "WindowWidth=1"), "WindowHeight=384",
              "WindowHeight=1");
  const std::string largest =
      Replace(Replace(GoodWindowed(), "WindowWidth=512", "WindowWidth=16384"), "WindowHeight=384",
              "WindowHeight=16384");
  EXPECT_TRUE(Parses(smallest));
  EXPECT_TRUE(Parses(largest));
}

// A choice whose window has no whole size has no place to write.
TEST(SettingsText, AWindowWithoutAWholeSizeWritesNoWindowLines) {
  for (const DWORD width : {0u, 300u}) {
    DisplayChoice choice = PrimaryChoice(HAL_DEVICE_GUID, 640, 480, 16);
    choice.windowed = true;
    choice.windowWidth = width;
    choice.windowHeight = width == 0 ? 200 : 0;
    char text[1024];
    const DWORD length = FormatSettings(choice, text, sizeof(text));
    ASSERT_GT(length, 0u);
    EXPECT_EQ(std::string(text, length).find("Window"), std::string::npos) << text;
  }
}

// Two choices are the same only when every value is: the writer skips a
// write for the same choice, so a difference missed would never be kept.
TEST(SettingsText, ChoicesDifferingInAnyValueAreNotTheSame) {
  DisplayChoice base = PrimaryChoice(HAL_DEVICE_GUID, 640, 480, 16);
  base.windowed = true;
  base.windowLeft = 10;
  base.windowTop = 20;
  base.windowWidth = 300;
  base.windowHeight = 200;
  const struct {
    const char* what;
    void (*change)(DisplayChoice*);
  } cases[] = {
      {"driver", [](DisplayChoice* c) { c->primaryDriver = false; }},
      {"driver name", [](DisplayChoice* c) { lstrcpyA(c->driverName, "other"); }},
      {"device", [](DisplayChoice* c) { c->deviceGuid.Data1 ^= 1; }},
      {"width", [](DisplayChoice* c) { c->width = 800; }},
      {"height", [](DisplayChoice* c) { c->height = 600; }},
      {"depth", [](DisplayChoice* c) { c->bitsPerPixel = 32; }},
      {"kind", [](DisplayChoice* c) { c->windowed = false; }},
      {"window left", [](DisplayChoice* c) { c->windowLeft = 11; }},
      {"window top", [](DisplayChoice* c) { c->windowTop = 21; }},
      {"window width", [](DisplayChoice* c) { c->windowWidth = 301; }},
      {"window height", [](DisplayChoice* c) { c->windowHeight = 201; }},
  };
  EXPECT_TRUE(SameDisplayChoice(base, base));
  for (const auto& c : cases) {
    DisplayChoice other = base;
    c.change(&other);
    EXPECT_FALSE(SameDisplayChoice(base, other)) << c.what;
    EXPECT_FALSE(SameDisplayChoice(other, base)) << c.what;
  }
}
