/*
 * Exercises the log through its two outputs, the debugger call and the log file, and compares both
 * byte for byte. The fixture replaces the platform's debugger function with a recorder and directs
 * the log to a file named after the process and the test. Each test then sets the global threshold
 * if it needs to, writes through ReportError, LogPrintf or LogFileAppend, and reads the results
 * back. Because threshold, path and platform table are global, teardown must put them back before
 * the next test.
 */
#include <ddraw.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/platform.h"
#include "diag/log.h"
#include "diag/result_codes.h"

namespace {

// Global because the platform hook is a plain function pointer and cannot carry a fixture object;
// SetUp clears it.
std::vector<std::string> g_debugOutput;

void WINAPI RecordDebugOutput(LPCSTR text) {
  g_debugOutput.push_back(text);
}

std::string ReadFileBytes(const std::string& path) {
  HANDLE file =
      CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  // A marker instead of an empty string, so a missing file and an empty one give different
  // comparison failures.
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string bytes;
  char chunk[4096];
  DWORD read = 0;
  // A successful read of zero bytes means end of file; a failed read also ends the loop, keeping
  // what was read so far.
  while (ReadFile(file, chunk, sizeof(chunk), &read, nullptr) && read > 0)
    bytes.append(chunk, read);
  CloseHandle(file);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  // CREATE_ALWAYS discards earlier content, so the file afterwards holds just these bytes.
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Points the log at a fresh file in the temporary folder and captures the
// debugger output; puts the threshold, path and platform back afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::string(folder) + "zarn_log_" + std::to_string(GetCurrentProcessId()) + "_" +
            info->name() + ".log";
    // A file left by an interrupted run with the same process number would otherwise spoil the
    // tests that expect no file.
    DeleteFileA(path_.c_str());
    SetLogFilePathForTesting(path_.c_str());
    g_debugOutput.clear();
    g_platform.OutputDebugStringA = RecordDebugOutput;
    savedThreshold_ = g_logThreshold;
  }

  void TearDown() override {
    g_logThreshold = savedThreshold_;
    SetLogFilePathForTesting(nullptr);
    ResetPlatform();
    DeleteFileA(path_.c_str());
  }

  std::string path_;
  DWORD savedThreshold_ = 0;
};

constexpr char kSceneFormat[] = "File = %s, Line = #%ld\n";

TEST_F(LogTest, ThresholdStartsAtFive) {
  // SetUp saves the threshold before a test changes it. This sees the initial value even after
  // other tests, because TearDown restores it each time.
  EXPECT_EQ(savedThreshold_, 5u);
}

TEST_F(LogTest, ReportsAreHeldBackAtTheInitialThreshold) {
  g_logThreshold = 5;
  ReportError(DDERR_SURFACELOST, kSceneFormat, "scene/scene.cpp", 442L);
  ReportError(E_FAIL, kSceneFormat, "scene/scene.cpp", 17L);
  EXPECT_TRUE(g_debugOutput.empty());
  EXPECT_FALSE(FileExists(path_)) << "the log file was created";
}

TEST_F(LogTest, ReportAtThresholdOneWritesOneExactLine) {
  g_logThreshold = 1;
  ReportError(DDERR_SURFACELOST, kSceneFormat, "scene/scene.cpp", 442L);
  // The line feed that ends the format stays a bare LF, and the log adds its own CR LF after it.
  const std::string expected =
      "3D: DD/D3D Error = DDERR_SURFACELOST\r\nFile = scene/scene.cpp, Line = #442\n\r\n";
  EXPECT_EQ(ReadFileBytes(path_), expected);
  ASSERT_EQ(g_debugOutput.size(), 1u);
  EXPECT_EQ(g_debugOutput[0], expected);
}

TEST_F(LogTest, PercentSignsInTheReportStayText) {
  g_logThreshold = 0;
  // The percent signs arrive as an argument to "%s". Formatting the finished text a second time
  // would consume them.
  ReportError(APPERR_OUTOFMEMORY, "%s", "100%d %s done");
  EXPECT_EQ(ReadFileBytes(path_), "3D: DD/D3D Error = Unknown Error #10004\r\n100%d %s done\r\n");
}

TEST_F(LogTest, ReportWithCodeZeroWritesNothing) {
  g_logThreshold = 0;
  ReportError(DD_OK, kSceneFormat, "scene/scene.cpp", 1L);
  EXPECT_TRUE(g_debugOutput.empty());
  EXPECT_FALSE(FileExists(path_));
}

TEST_F(LogTest, LevelMustExceedTheThreshold) {
  struct Case {
    DWORD threshold;
    DWORD level;
    bool emitted;
  };
  // The comparison is strict and unsigned: level 5 at threshold 5 is held back, while 0xFFFFFFFF
  // passes 5, which it would not as a signed -1. At the highest threshold no level can pass.
  const Case cases[] = {
      {5, 6, true},
      {5, 5, false},
      {5, 0, false},
      {5, 2, false},
      {1, 2, true},
      {0, 1, true},
      {0, 0, false},
      {5, 0xFFFFFFFF, true},
      {0xFFFFFFFE, 0xFFFFFFFF, true},
      {0xFFFFFFFF, 0xFFFFFFFF, false},
  };
  for (const Case& c : cases) {
    g_debugOutput.clear();
    DeleteFileA(path_.c_str());
    g_logThreshold = c.threshold;
    // long has 32 bits on Windows, so level 0xFFFFFFFF prints as -1, and the expected line uses
    // the same cast.
    LogPrintf(c.level, "level %ld", static_cast<long>(c.level));
    const std::string line = "3D: level " + std::to_string(static_cast<long>(c.level)) + "\r\n";
    if (c.emitted) {
      EXPECT_EQ(g_debugOutput, std::vector<std::string>{line}) << "level " << c.level;
      EXPECT_EQ(ReadFileBytes(path_), line) << "level " << c.level;
    } else {
      EXPECT_TRUE(g_debugOutput.empty()) << "level " << c.level;
      EXPECT_FALSE(FileExists(path_)) << "level " << c.level;
    }
  }
}

TEST_F(LogTest, MissingFileIsCreatedAndExistingFileGrowsAtItsEnd) {
  // Level 6 is the lowest that passes the initial threshold of 5, so this test need not change it.
  LogPrintf(6, "first %s", "line");
  EXPECT_EQ(ReadFileBytes(path_), "3D: first line\r\n");

  WriteFileBytes(path_, "kept from before\r\n");
  LogPrintf(6, "second");
  LogPrintf(6, "third #%ld", 3L);
  EXPECT_EQ(ReadFileBytes(path_), "kept from before\r\n3D: second\r\n3D: third #3\r\n");
}

TEST_F(LogTest, FileAppendWritesTheTextWithoutItsZero) {
  LogFileAppend("abc");
  LogFileAppend("");
  LogFileAppend("def\r\n");
  EXPECT_EQ(ReadFileBytes(path_), "abcdef\r\n");
}

TEST_F(LogTest, FileHeldOpenElsewhereStillGetsTheDebuggerLine) {
  WriteFileBytes(path_, "before\r\n");
  // Share mode 0 makes every other open of the file fail until the handle is closed.
  HANDLE holder = CreateFileA(path_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  LogPrintf(6, "while held");
  CloseHandle(holder);
  EXPECT_EQ(g_debugOutput, std::vector<std::string>{"3D: while held\r\n"});
  EXPECT_EQ(ReadFileBytes(path_), "before\r\n");
  // The handle is not kept: the next line gets through again.
  LogPrintf(6, "after");
  EXPECT_EQ(ReadFileBytes(path_), "before\r\n3D: after\r\n");
}

// A line holds 260 characters with its zero: longer texts keep their
// beginning and the line still ends with CR LF.
TEST_F(LogTest, LongLinesAreCutToFit) {
  // The lengths lie around the limit: 260 less the zero, the 4 characters of "3D: " and the CR LF
  // leaves 253. So 252 and 253 fit whole, and 254 is the first to be cut.
  for (size_t length : {252u, 253u, 254u, 300u, 1023u, 1024u, 5000u}) {
    g_debugOutput.clear();
    DeleteFileA(path_.c_str());
    const std::string text(length, 'a');
    LogPrintf(6, "%s", text.c_str());
    const std::string expected = "3D: " + std::string(length < 253 ? length : 253, 'a') + "\r\n";
    ASSERT_EQ(g_debugOutput.size(), 1u);
    EXPECT_EQ(g_debugOutput[0], expected) << "length " << length;
    EXPECT_EQ(ReadFileBytes(path_), expected) << "length " << length;
  }
}

TEST_F(LogTest, LongReportsAreCutToFit) {
  g_logThreshold = 1;
  const std::string longFile(2000, 'f');
  ReportError(DDERR_SURFACELOST, kSceneFormat, longFile.c_str(), 442L);
  const std::string head = "3D: DD/D3D Error = DDERR_SURFACELOST\r\nFile = ";
  // The head is 45 characters long, so 259 - 2 - 45 leaves 212 of the 2000 letters. The rest of
  // the format, with the line number, is lost.
  const std::string expected = head + std::string(259 - 2 - head.size(), 'f') + "\r\n";
  EXPECT_EQ(ReadFileBytes(path_), expected);
  ASSERT_EQ(g_debugOutput.size(), 1u);
  EXPECT_EQ(g_debugOutput[0], expected);
}

}  // namespace
