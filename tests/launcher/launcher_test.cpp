// The uninstaller's launcher: how it reads its command line (the folder of
// _?= quoted as a shell passes it, or unquoted as NSIS reads it, and every
// other argument passed on as typed), the command line it gives the NSIS
// uninstaller, and its check of the uninstaller at the end of its file.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher_core.h"

namespace {

std::string Narrow(const std::wstring& wide) {
  return std::string(wide.begin(), wide.end());
}

TEST(LauncherCommandTest, ReadsTheFolderInEitherFormAndPassesTheRestOn) {
  struct Case {
    const wchar_t* line;
    bool folderGiven;
    const wchar_t* folder;
    const wchar_t* arguments;
    bool silent;
  };
  const Case cases[] = {
      // As bash and Wine pass '_?=C:\Program Files\...': in quotes.
      {L"\"C:\\Program Files\\Winamp\\Plugins\\vis_zarn_uninstall.exe\" /S "
       L"\"_?=C:\\Program Files\\Winamp\\Plugins\"",
       true, L"C:\\Program Files\\Winamp\\Plugins", L" /S", true},
      // In quotes and not last: what follows still passes on.
      {L"u.exe \"_?=C:\\My Apps\\Winamp\\Plugins\" /S /ZARNSTRICT", true,
       L"C:\\My Apps\\Winamp\\Plugins", L" /S /ZARNSTRICT", true},
      {L"u.exe \"_?=C:\\A B", true, L"C:\\A B", L"", false},
      {L"u.exe \"_?=\"", true, L"", L"", false},
      // Unquoted, as NSIS reads it: the rest of the line, spaces and all.
      {L"u.exe /S /ZARNSTRICT _?=C:\\Program Files\\Winamp\\Plugins", true,
       L"C:\\Program Files\\Winamp\\Plugins", L" /S /ZARNSTRICT", true},
      {L"u.exe _?=C:\\A B /S", true, L"C:\\A B /S", L"", false},
      {L"u.exe /S _?=C:\\A B \t ", true, L"C:\\A B", L" /S", true},
      {L"u.exe _?=\"C:\\A B\"", true, L"C:\\A B", L"", false},
      {L"u.exe _?=\"", true, L"\"", L"", false},
      {L"u.exe _?=\"\"", true, L"", L"", false},
      {L"u.exe /S _?=", true, L"", L" /S", true},
      // No _?=: the list of installed programs, a double click.
      {L"\"C:\\Program Files\\Winamp\\Plugins\\vis_zarn_uninstall.exe\" /S", false, L"", L" /S",
       true},
      {L"\"C:\\Program Files\\Winamp\\Plugins\\vis_zarn_uninstall.exe\"", false, L"", L"", false},
      {L"u.exe", false, L"", L"", false},
      // The program's name is no argument, quoted or bare.
      {L"\"C:\\_?=x\\u.exe\" /S", false, L"", L" /S", true},
      {L"C:\\x\\u.exe\t/S", false, L"", L" /S", true},
      // Other arguments as typed, quotes and blanks inside them included.
      {L"u.exe /X=\"a b\"  \"c d\" _?=C:\\F", true, L"C:\\F", L" /X=\"a b\" \"c d\"", false},
      {L"u.exe x_?=C:\\F", false, L"", L" x_?=C:\\F", false},
      // Silent as NSIS takes it: /S in capitals, alone, bare or in quotes.
      {L"u.exe \"/S\"", false, L"", L" \"/S\"", true},
      {L"u.exe /s", false, L"", L" /s", false},
      {L"u.exe /SILENT", false, L"", L" /SILENT", false},
      {L"u.exe /S\t_?=C:\\F", true, L"C:\\F", L" /S", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Narrow(c.line));
    LauncherCommand command;
    ASSERT_TRUE(ParseLauncherCommand(c.line, &command));
    EXPECT_EQ(command.folderGiven, c.folderGiven);
    EXPECT_EQ(Narrow(command.folder), Narrow(c.folder));
    EXPECT_EQ(Narrow(command.arguments), Narrow(c.arguments));
    EXPECT_EQ(command.silent, c.silent);
  }
}

TEST(LauncherCommandTest, RefusesWhatDoesNotFit) {
  LauncherCommand command;
  // The longest folder that fits, and one more character.
  std::wstring longest(kLauncherMaxLine - 1, L'a');
  ASSERT_TRUE(ParseLauncherCommand((L"u.exe _?=" + longest).c_str(), &command));
  EXPECT_TRUE(command.folder == longest);
  EXPECT_FALSE(ParseLauncherCommand((L"u.exe _?=" + longest + L"a").c_str(), &command));
  std::wstring arguments = L"u.exe";
  while (arguments.size() < kLauncherMaxLine + 10) arguments += L" /X";
  EXPECT_FALSE(ParseLauncherCommand(arguments.c_str(), &command));
  std::wstring folder = L"u.exe _?=C:\\" + std::wstring(kLauncherMaxLine, L'a');
  EXPECT_FALSE(ParseLauncherCommand(folder.c_str(), &command));
  std::wstring quoted = L"u.exe \"_?=C:\\" + std::wstring(kLauncherMaxLine, L'a') + L"\"";
  EXPECT_FALSE(ParseLauncherCommand(quoted.c_str(), &command));
}

TEST(LauncherCommandTest, GivesTheUninstallerItsFolderUnquotedAndLast) {
  const std::wstring expected =
      L"\"C:\\Temp\\zarn-uninstall-1-0\\vis_zarn_uninstall.exe\" /S /ZARNSTRICT "
      L"_?=C:\\Program Files\\Winamp\\Plugins";
  std::vector<wchar_t> out(expected.size() + 1);
  ASSERT_TRUE(BuildUninstallerCommand(L"C:\\Temp\\zarn-uninstall-1-0\\vis_zarn_uninstall.exe",
                                      L" /S /ZARNSTRICT", L"C:\\Program Files\\Winamp\\Plugins",
                                      out.data(), out.size()));
  EXPECT_EQ(Narrow(out.data()), Narrow(expected));
  // One character short of room for the terminating zero.
  EXPECT_FALSE(BuildUninstallerCommand(L"C:\\Temp\\zarn-uninstall-1-0\\vis_zarn_uninstall.exe",
                                       L" /S /ZARNSTRICT", L"C:\\Program Files\\Winamp\\Plugins",
                                       out.data(), expected.size()));
  EXPECT_FALSE(BuildUninstallerCommand(L"u.exe", L"", L"C:\\F", out.data(), 0));
}

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A launcher's file: its own bytes, the payload, the trailer.
std::vector<uint8_t> Joined(const std::string& launcher, const std::string& payload) {
  std::vector<uint8_t> file = Bytes(launcher + payload);
  std::vector<uint8_t> bytes = Bytes(payload);
  uint8_t trailer[kTrailerSize];
  MakeTrailer(static_cast<uint32_t>(launcher.size()), bytes.data(),
              static_cast<uint32_t>(bytes.size()), trailer);
  file.insert(file.end(), trailer, trailer + kTrailerSize);
  return file;
}

TEST(LauncherPayloadTest, FindsOnlyAWholeUninstaller) {
  const std::string launcher = "MZ launcher " + std::string(300, 'l');
  const std::string payload = "MZ nsis " + std::string(5000, 'p') + "end";
  const std::vector<uint8_t> whole = Joined(launcher, payload);
  uint32_t offset = 0, length = 0;
  ASSERT_TRUE(FindPayload(whole.data(), whole.size(), &offset, &length));
  EXPECT_EQ(offset, launcher.size());
  EXPECT_EQ(length, payload.size());
  EXPECT_EQ(std::string(whole.begin() + offset, whole.begin() + offset + length), payload);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
  };
  std::vector<uint8_t> cut(whole.begin(), whole.end() - 1);
  std::vector<uint8_t> noTrailer(whole.begin(), whole.end() - kTrailerSize);
  std::vector<uint8_t> truncated = whole;
  truncated.erase(truncated.begin() + launcher.size() + 100);
  std::vector<uint8_t> longer = whole;
  longer.insert(longer.begin() + launcher.size() + 100, 'x');
  std::vector<uint8_t> padded = whole;
  padded.insert(padded.end() - kTrailerSize, 16, 0);
  std::vector<uint8_t> altered = whole;
  altered[launcher.size() + 100] ^= 1;
  std::vector<uint8_t> lastAltered = whole;
  lastAltered[whole.size() - kTrailerSize - 1] ^= 0x80;
  std::vector<uint8_t> magic = whole;
  magic.back() ^= 1;
  std::vector<uint8_t> crcAltered = whole;
  crcAltered[whole.size() - kTrailerSize + 8] ^= 1;
  const Case cases[] = {
      {"the trailer's last byte cut", cut},
      {"no trailer (the launcher and the payload alone)", noTrailer},
      {"a byte of the payload lost", truncated},
      {"a byte added to the payload", longer},
      {"bytes between the payload and the trailer", padded},
      {"a bit of the payload changed", altered},
      {"the payload's last byte changed", lastAltered},
      {"another magic", magic},
      {"another checksum", crcAltered},
      {"the launcher alone", Bytes(launcher)},
      {"shorter than a trailer", std::vector<uint8_t>(whole.end() - kTrailerSize + 1, whole.end())},
      {"empty", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(FindPayload(c.file.data(), c.file.size(), &offset, &length));
  }
}

TEST(LauncherPayloadTest, ChecksumIsCrc32) {
  const std::vector<uint8_t> check = Bytes("123456789");
  EXPECT_EQ(Crc32(check.data(), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

}  // namespace
