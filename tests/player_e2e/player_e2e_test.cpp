#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "demo_run.h"
#include "player_audio/decoder_cases.h"
#include "player_audio/wav_builder.h"
#include "fakes/frame_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class DemoEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    desktopWidth_ = GetSystemMetrics(SM_CXSCREEN);
    desktopHeight_ = GetSystemMetrics(SM_CYSCREEN);
    dir_ = FreshTestFolder();
  }
  void TearDown() override {
    EXPECT_EQ(FindWindowA("ZarnWinampPlugin", nullptr), nullptr) << "plug-in window left behind";
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), desktopWidth_) << "desktop mode not restored";
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), desktopHeight_);
  }

  // Runs the demo and expects it to finish with 'status'.
  DemoResult Run(const std::string& arguments, unsigned long status) {
    DemoResult result = RunDemo(arguments);
    EXPECT_TRUE(result.finished) << "zarn_demo " << arguments << " still ran at the time-out";
    EXPECT_EQ(result.exitCode, status) << "zarn_demo " << arguments << "\nstdout:\n"
                                       << result.out << "stderr:\n"
                                       << result.err;
    return result;
  }

  Picture Frame(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof(name), "\\frame_%05d.png", frame);
    Picture picture;
    std::string error;
    EXPECT_TRUE(LoadPicture(dir + name, &picture, &error)) << error;
    EXPECT_EQ(picture.width, 640);
    EXPECT_EQ(picture.height, 480);
    return picture;
  }

  int desktopWidth_ = 0, desktopHeight_ = 0;
  std::string dir_;
};

TEST_F(DemoEndToEnd, ListsTheLibraryAndItsModules) {
  DemoResult result = Run("--list", 0);
  for (const char* name : {"Quillonde's plug-in", "0  Nice Oscilloscope", "1  3D Ribbon",
                           "2  Color Circle", "3  3D Carpet"}) {
    EXPECT_TRUE(Contains(result.out, name)) << "missing \"" << name << "\" in\n" << result.out;
  }
}

TEST_F(DemoEndToEnd, RefusesALibraryItCannotUseWithOneLine) {
  struct Case {
    const char* name;
    std::string dll;
    const char* says;
  };
  const Case cases[] = {
      {"missing file", BuildPath("no_such_plugin.dll"), "no plug-in library at"},
      {"not a library", BuildPath("CMakeCache.txt"), "CMakeCache.txt is not a Windows DLL"},
      {"a program", BuildPath("tools/zarn_demo.exe"), "a Windows program, not a plug-in DLL"},
      {"no export", "C:\\windows\\system32\\winmm.dll", "does not export winampVisGetHeader"},
      {"other header version", BuildPath("tests/vis_other_version.dll"), "header version 0x100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoResult result = Run("--list --dll \"" + c.dll + "\"", 2);
    std::vector<std::string> lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_EQ(lines[0].rfind("zarn_demo: ", 0), 0u) << lines[0];
    EXPECT_TRUE(Contains(lines[0], c.says)) << lines[0];
  }
}

// A copy of the program in a folder with no plug-in beside it or above it
// names both folders it looked in.
TEST_F(DemoEndToEnd, NoLibraryFoundNamesTheFoldersSearched) {
  std::string bin = dir_ + "\\bin";
  ASSERT_TRUE(CreateDirectoryA(bin.c_str(), nullptr));
  ASSERT_TRUE(CopyFileA(BuildPath("tools/zarn_demo.exe").c_str(), (bin + "\\zarn_demo.exe").c_str(),
                        FALSE));
  DemoResult result = RunDemo("--list", 90000, bin + "\\zarn_demo.exe");
  ASSERT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 2u);
  std::vector<std::string> lines = result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(Contains(lines[0], "no vis_zarn.dll in " + bin + "\\ or " + dir_ + "\\"))
      << lines[0];
  EXPECT_TRUE(Contains(lines[0], "--dll")) << lines[0];
}

// Mistakes on the command line: one line that says what to do, and the
// run does not start.
TEST_F(DemoEndToEnd, CommandLineMistakesGetOneLineEach) {
  struct Case {
    const char* arguments;
    const char* says;
  };
  const Case cases[] = {
      {"--bogus", "unknown option --bogus (zarn_demo --help shows the options)"},
      {"--frames", "--frames needs a value"},
      // 0 would mean no limit at all to the frame counter.
      {"--signal sine --frames 0", "--frames needs a count from 1 to 2147483647"},
      {"--module 3D --frames 1", "\"3D\" fits several modules: \"3D Ribbon\", \"3D Carpet\""},
      {"--module 7 --frames 1", "no module \"7\" (see --list)"},
      {"--keys 10:home --frames 1", "--keys: cannot read \"10:home\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    DemoResult result = Run(c.arguments, 2);
    std::vector<std::string> lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(Contains(lines[0], c.says)) << lines[0];
    EXPECT_EQ(result.out, "") << "no usage, no run";
  }
}

TEST_F(DemoEndToEnd, EveryWithoutCaptureIsWarnedAboutAndTheRunGoesOn) {
  DemoResult result = Run("--module 0 --signal sine --frames 5 --every 2", 0);
  std::vector<std::string> lines = result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_EQ(lines[0], "zarn_demo: warning: --every has no effect without --capture");
  EXPECT_TRUE(Contains(result.out, "Nice Oscilloscope: 5 frames")) << result.out;
}

// A frame that cannot be written (a folder stands where its PNG would go)
// fails the run: the error alone, no count of frames, exit status 1.
TEST_F(DemoEndToEnd, AFailedCaptureSaysWhyAndFailsTheRun) {
  ASSERT_TRUE(CreateDirectoryA((dir_ + "\\frame_00002.png").c_str(), nullptr));
  DemoResult result =
      Run("--module 0 --signal sine --frames 4 --capture \"" + dir_ + "\"", 1);
  std::vector<std::string> lines = result.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << result.err;
  EXPECT_TRUE(Contains(lines[0], "zarn_demo: capture of frame 2: cannot write")) << lines[0];
  EXPECT_FALSE(Contains(result.out, "captured")) << result.out;
}

TEST_F(DemoEndToEnd, RefusesABrokenWavWithOneLine) {
  Bytes good = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", Bytes(4000, 0))});
  struct Case {
    const char* name;
    Bytes file;
    const char* says;
  };
  const Case cases[] = {
      {"fmt cut", Bytes(good.begin(), good.begin() + 30), "fmt  chunk claims 16 bytes"},
      {"a format no decoder takes",
       Riff({Chunk("fmt ", FormatBody(3, 2, 44100, 32)), Chunk("data", Bytes(64, 0))}),
       "no installed decoder takes IEEE float (format tag 0x0003)"},
      {"empty", {}, "empty file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ + "\\broken.wav";
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    DemoResult result = Run("--wav \"" + path + "\" --frames 10", 2);
    std::vector<std::string> lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(Contains(lines[0], c.says)) << lines[0];
    EXPECT_TRUE(Contains(lines[0], "broken.wav")) << lines[0];
  }
  DemoResult missing = Run("--wav \"" + dir_ + "\\absent.wav\"", 2);
  EXPECT_EQ(missing.ErrLines().size(), 1u) << missing.err;
}

// A WAV cut short, or one whose data size was left unknown by a writer that
// streamed, plays what it holds after a one-line note; a file named without
// an option plays too.
TEST_F(DemoEndToEnd, AWavCutShortOrOfUnknownSizePlaysWithANote) {
  Bytes good = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 8)), Chunk("data", Bytes(44100, 0x90))});
  struct Case {
    const char* name;
    Bytes file;
    const char* says;
    const char* frames;
  };
  const Case cases[] = {
      {"cut short", Bytes(good.begin(), good.begin() + 44 + 17640),
       "the data chunk claims 44100 bytes but the file has 17640", "10 frames, end of the audio"},
      {"unknown size",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 8)), Chunk("data", Bytes(44100, 0x90),
                                                                0xffffffff)},
            0xffffffff),
       "the data size is not given", "25 frames, end of the audio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ + "\\odd.wav";
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    DemoResult result = Run("--module 0 \"" + path + "\" --frames 1000", 0);
    std::vector<std::string> lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(Contains(lines[0], "odd.wav: " + std::string(c.says))) << lines[0];
    EXPECT_TRUE(Contains(result.out, c.frames)) << result.out;
  }
}

void ExpectOscilloscopeLine(const Picture& frame, int top, int bottom) {
  int onLine = 0, off = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (!frame.Lit(x, y)) continue;
      if (y >= top && y <= bottom && x >= 31 && x <= 608) {
        ++onLine;
      } else if (off++ == 0) {
        ADD_FAILURE() << "lit pixel off the line at (" << x << ", " << y << ")";
      }
    }
  }
  EXPECT_EQ(off, 0);
  EXPECT_GE(onLine, 570);
  for (int x = 33; x <= 606; ++x) {
    bool lit = false;
    for (int y = top; y <= bottom; ++y) lit = lit || frame.Lit(x, y);
    EXPECT_TRUE(lit) << "gap in the line at x = " << x;
    if (!lit) break;
  }
}

void ExpectRing(const Picture& frame, double radius) {
  bool angles[72] = {};
  int off = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (!frame.Lit(x, y)) continue;
      double dx = x + 0.5 - 320.0, dy = y + 0.5 - 240.0;
      if (std::fabs(std::sqrt(dx * dx + dy * dy) - radius) > 2.5) {
        ++off;
        continue;
      }
      angles[static_cast<int>((std::atan2(dy, dx) + kPi) / (2.0 * kPi) * 72.0) % 72] = true;
    }
  }
  EXPECT_EQ(off, 0) << "pixels off the ring of radius " << radius;
  int covered = 0;
  for (bool a : angles) covered += a;
  EXPECT_EQ(covered, 72) << "angles of the ring drawn";
}

void ExpectRibbonBand(const Picture& frame) {
  const FramePoint band[4] = {Project(9, -12.5, 0, 5), Project(9, 12.0, 0, 5),
                              Project(9, 12.0, 0, 0), Project(9, -12.5, 0, 0)};
  int outside = 0, insideLit = 0, insideAll = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.Lit(x, y) && !Inside(band, x + 0.5, y + 0.5, 1.5)) ++outside;
      if (Inside(band, x + 0.5, y + 0.5, -2.0)) {
        ++insideAll;
        insideLit += frame.Lit(x, y);
      }
    }
  }
  EXPECT_EQ(outside, 0) << "lit pixels outside the ribbon's band";
  EXPECT_GT(insideAll, 10000);
  EXPECT_GE(insideLit, insideAll * 99 / 100) << "band not covered";
}

void ExpectCarpetRows(const Picture& frame) {
  const double height = -6.5866666;
  const FramePoint grid[4] = {Project(10, -19.4, height, 26), Project(10, 18.875673, height, 26),
                              Project(10, 18.875673, height, -3), Project(10, -19.4, height, -3)};
  int outside = 0;
  for (int y = 0; y < frame.height; ++y) {
    for (int x = 0; x < frame.width; ++x) {
      if (frame.Lit(x, y) && !Inside(grid, x + 0.5, y + 0.5, 1.5)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0) << "lit pixels outside the carpet";
  for (int row = 0; row < 30; ++row) {
    int y = static_cast<int>(Project(10, 0.0, height, 26 - row).y);
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy) {
      for (int x = 300; x <= 340 && !found; ++x) found = frame.Lit(x, y + dy);
    }
    EXPECT_TRUE(found) << "row " << row << " missing near y = " << y;
  }
}

// Silence, 120 frames, a capture every 60: the PNGs are the frames in the
// frame's own coordinates (no menu bar, no rows lost).
TEST_F(DemoEndToEnd, SilenceDrawsEachModuleInFrameCoordinates) {
  struct Case {
    const char* module;
    void (*check)(const Picture&);
  };
  const Case cases[] = {
      {"0", [](const Picture& f) { ExpectOscilloscopeLine(f, 238, 241); }},
      {"ribbon", ExpectRibbonBand},
      {"\"Color Circle\"", [](const Picture& f) { ExpectRing(f, 128.0); }},
      {"3", ExpectCarpetRows},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    std::string dir = dir_ + "\\" + (c.module[0] == '"' ? "circle" : c.module);
    DemoResult result =
        Run(std::string("--module ") + c.module +
                " --frames 120 --signal silence --every 60 --capture \"" + dir + "\"",
            0);
    EXPECT_TRUE(Contains(result.out, "120 frames, frame count reached")) << result.out;
    EXPECT_TRUE(Contains(result.out, "captured 2 frames of 640x480")) << result.out;
    for (int frame : {60, 120}) {
      SCOPED_TRACE(frame);
      Picture picture = Frame(dir, frame);
      if (picture.width == 640 && picture.height == 480) c.check(picture);
    }
  }
}

// A WAV that is silent for exactly 40 frames' worth (40 x 882 samples at
// 44100 Hz) and then full-scale positive: frame 40 is the line of silence,
// frame 41 the line of the loudest sample (y = 455.5). The file named for a
// frame is exactly that frame, not the one before or after it.
TEST_F(DemoEndToEnd, EachCaptureIsExactlyTheFrameItIsNamedFor) {
  Bytes samples;
  for (int n = 0; n < 3 * 44100; ++n) Put16(&samples, n < 40 * 882 ? 0 : 0x7f00);
  std::string path = dir_ + "\\step.wav";
  ASSERT_TRUE(WriteFileBytes(
      path, Riff({Chunk("fmt ", FormatBody(1, 1, 44100, 16)), Chunk("data", samples)})));
  DemoResult result =
      Run("--module 0 --wav \"" + path + "\" --frames 45 --capture \"" + dir_ + "\"", 0);
  EXPECT_TRUE(Contains(result.out, "captured 45 frames")) << result.out;
  {
    SCOPED_TRACE("frame 40");
    ExpectOscilloscopeLine(Frame(dir_, 40), 238, 241);
  }
  {
    SCOPED_TRACE("frame 41");
    ExpectOscilloscopeLine(Frame(dir_, 41), 453, 458);
  }
}

// Half a second of audio with --frames stepping 1/50 s: the window of
// frame 26 would start at the end of the data, so the run ends after 25.
TEST_F(DemoEndToEnd, TheRunEndsWithTheAudio) {
  std::string path = dir_ + "\\short.wav";
  ASSERT_TRUE(WriteFileBytes(
      path, Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 8)), Chunk("data", Bytes(44100, 0x90))})));
  DemoResult result = Run("--module 2 --wav \"" + path + "\" --frames 1000", 0);
  EXPECT_TRUE(Contains(result.out, "Color Circle: 25 frames, end of the audio")) << result.out;
}

TEST_F(DemoEndToEnd, EscapeEndsTheRunEarly) {
  DemoResult result = Run("--module 0 --signal sine --frames 120 --keys 60:Escape", 0);
  EXPECT_TRUE(Contains(result.out, "Nice Oscilloscope: 60 frames, ended by the plug-in"))
      << result.out;
}

// The keys 1 and 3 sent at frames 40 and 80 switch the carpet's rows to
// points for frames 41 to 80 and back to lines from frame 81; other keys
// reach the host window.
TEST_F(DemoEndToEnd, KeysReachThePluginAtTheirFrames) {
  DemoResult result =
      Run("--module carpet --signal silence --frames 120 --every 40 "
          "--keys 40:1,80:3,100:A --capture \"" +
              dir_ + "\"",
          0);
  EXPECT_TRUE(Contains(result.out, "keys forwarded to the host window: 6")) << result.out;
  struct Step {
    int frame, minLit, maxLit;
  };
  // 30 rows of 74 vertices: at most 2220 points; lines fill whole rows.
  for (const Step& step :
       {Step{40, 8000, 640 * 480}, Step{80, 500, 2220}, Step{120, 8000, 640 * 480}}) {
    SCOPED_TRACE(step.frame);
    int lit = Frame(dir_, step.frame).LitCount();
    EXPECT_GE(lit, step.minLit);
    EXPECT_LE(lit, step.maxLit);
  }
}

// A second player while one runs: the plug-in refuses the second start, the
// demo says so in one line and exits 1; the first run goes on to its end.
TEST_F(DemoEndToEnd, ASecondStartIsRefusedWhileOneRuns) {
  DemoProcess first;
  ASSERT_TRUE(first.Start("--module 0 --signal sine --frames 1000", "first"));
  DWORD deadline = GetTickCount() + 30000;
  while (FindWindowA("ZarnWinampPlugin", nullptr) == nullptr &&
         static_cast<LONG>(GetTickCount() - deadline) < 0) {
    Sleep(20);
  }
  ASSERT_NE(FindWindowA("ZarnWinampPlugin", nullptr), nullptr) << "the first run never came up";
  DemoResult second = Run("--module ribbon --signal sine --frames 10", 1);
  std::vector<std::string> lines = second.ErrLines();
  ASSERT_EQ(lines.size(), 1u) << second.err;
  EXPECT_TRUE(Contains(lines[0], "init of \"3D Ribbon\" failed: the plug-in is already running"))
      << lines[0];
  DemoResult result = first.Wait();
  EXPECT_TRUE(result.finished);
  EXPECT_EQ(result.exitCode, 0u) << result.err;
  EXPECT_TRUE(Contains(result.out, "Nice Oscilloscope: 1000 frames, frame count reached"))
      << result.out;
}

TEST_F(DemoEndToEnd, PlayWithoutADeviceSaysSoAndGoesOn) {
  DemoResult result = Run("--module 1 --signal music --frames 30 --play --fps", 0);
  EXPECT_TRUE(Contains(result.out, "3D Ribbon: 30 frames")) << result.out;
  EXPECT_TRUE(Contains(result.out, "fps ")) << result.out;
  if (waveOutGetNumDevs() == 0) {
    EXPECT_TRUE(Contains(result.out, "--play: no audio device; the run continues silent"))
        << result.out;
  }
}

TEST_F(DemoEndToEnd, TheLibraryCarriesTheProjectVersion) {
  std::string dll = BuildPath("vis_zarn.dll");
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSizeA(dll.c_str(), &handle);
  ASSERT_GT(size, 0u);
  std::vector<unsigned char> block(size);
  ASSERT_TRUE(GetFileVersionInfoA(dll.c_str(), 0, size, block.data()));
  char* text = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileVersion",
                             reinterpret_cast<void**>(&text), &length));
  EXPECT_STREQ(text, ZARN_PROJECT_VERSION ".0");
  VS_FIXEDFILEINFO* fixed = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  char numbers[32];
  std::snprintf(numbers, sizeof(numbers), "%u.%u.%u", HIWORD(fixed->dwFileVersionMS),
                LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS));
  EXPECT_STREQ(numbers, ZARN_PROJECT_VERSION);
}

}  // namespace

namespace {

Bytes ReadTableFile(const std::string& name) {
  FILE* file = std::fopen(BuildPath("audio_table/" + name).c_str(), "rb");
  Bytes bytes;
  if (file == nullptr) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(file);
  return bytes;
}

// Compressed files of the decoder table (2 s each, made at test time),
// named with or without --wav: each plays to its end, 100 steps of 1/50 s
// (101 for IMA ADPCM, whose last block is padded).
TEST_F(DemoEndToEnd, CompressedFilesPlayThroughTheSystemsDecoders) {
  struct Case {
    const char* arguments;
    const char* says;
  };
  const Case cases[] = {
      {"cbr_44100_stereo.mp3", "100 frames, end of the audio"},
      {"vbr_44100_stereo_id3.mp3", "100 frames, end of the audio"},
      {"cbr_22050_mono.mp3", "100 frames, end of the audio"},
      {"--wav ima_adpcm_44100_stereo.wav", "101 frames, end of the audio"},
      {"--wav mulaw_22050_mono.wav", "100 frames, end of the audio"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    std::string arguments = c.arguments;
    size_t space = arguments.find(' ');
    std::string file = arguments.substr(space == std::string::npos ? 0 : space + 1);
    std::string option = space == std::string::npos ? "" : arguments.substr(0, space + 1);
    DemoResult result = Run("--module 0 " + option + "\"" + BuildPath("audio_table/" + file) +
                                "\" --frames 1000",
                            0);
    EXPECT_TRUE(Contains(result.out, c.says)) << result.out;
    EXPECT_EQ(result.ErrLines().size(), 0u) << result.err;
  }
}

// Damaged or foreign files: one line that says what is wrong, exit status
// 2; a stream damaged after good frames plays those first.
TEST_F(DemoEndToEnd, DamagedFilesGetOneLineAndStatusTwo) {
  Bytes mp3 = ReadTableFile("cbr_44100_stereo.mp3");
  ASSERT_GT(mp3.size(), 40000u);
  auto cut = [&](size_t length) { return Bytes(mp3.begin(), mp3.begin() + length); };
  auto id3 = [](uint32_t claimed, size_t body) {
    Bytes b = {'I', 'D', '3', 4, 0, 0};
    for (int shift : {21, 14, 7, 0}) b.push_back(static_cast<unsigned char>((claimed >> shift) & 0x7f));
    b.resize(10 + body, 0);
    return b;
  };
  Bytes garbageAfterFrames = cut(20000);
  for (int i = 0; i < 20000; ++i) garbageAfterFrames.push_back(static_cast<unsigned char>(i * 7 + 1));
  Bytes wma = Riff({Chunk("fmt ", FormatBody(0x0161, 2, 44100, 16)), Chunk("data", Bytes(8000, 1))});
  struct Case {
    const char* name;
    Bytes file;
    const char* says;
    bool played;  // frames were shown before the end
  };
  const Case cases[] = {
      {"cut inside an early frame", cut(3000), "the MP3 stream is cut short inside frame", true},
      {"cut in the middle", cut(mp3.size() / 2 + 77), "the MP3 stream is cut short inside frame",
       true},
      {"garbage after good frames", garbageAfterFrames, "the MP3 stream is damaged at byte", true},
      {"an ID3 tag and nothing else", id3(200, 200), "an ID3v2 tag and no MPEG audio after it",
       false},
      {"a tag that claims more than the file", id3(1000000, 2000),
       "the ID3v2 tag claims 1000010 bytes, the file has 2010", false},
      {"a codec no decoder takes", wma,
       "no installed decoder takes Windows Media Audio (format tag 0x0161)", false},
      {"not audio", Bytes(3000, 'x'), "not an audio file the player reads", false},
      {"a FLAC file", Bytes({'f', 'L', 'a', 'C', 0, 0, 0, 34}), "a FLAC file, which the player does not read", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ + "\\damaged.bin";
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    DemoResult result = Run("--module 0 \"" + path + "\" --frames 1000", 2);
    std::vector<std::string> lines = result.ErrLines();
    ASSERT_EQ(lines.size(), 1u) << result.err;
    EXPECT_TRUE(Contains(lines[0], "damaged.bin: " + std::string(c.says))) << lines[0];
    EXPECT_EQ(Contains(result.out, "end of the audio"), c.played) << result.out;
  }
}

bool WriteWide(const std::string& utf8Path, const Bytes& bytes) {
  HANDLE file = CreateFileW(Wide(utf8Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = bytes.empty() || (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()),
                                        &written, nullptr) &&
                              written == bytes.size());
  return CloseHandle(file) && ok;
}

// 'seconds' of 8-bit stereo silence at 11025 Hz.
Bytes SilentWav(double seconds) {
  return Riff({Chunk("fmt ", FormatBody(1, 2, 11025, 8)),
               Chunk("data", Bytes(static_cast<size_t>(seconds * 11025) * 2, 0x80))});
}

// Files named outside the ANSI code page open by their own names: each
// plays its own length, not another file's, and none fails to open.
TEST_F(DemoEndToEnd, FilesNamedInAnyScriptPlayByTheirOwnNames) {
  struct Case {
    const char* name;
    double seconds;
    const char* says;
  };
  const Case cases[] = {{"Omega.wav", 1.0, "50 frames, end of the audio"},
                        {"\xce\xa9mega.wav", 0.5, "25 frames, end of the audio"},
                        {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.wav", 0.2, "10 frames, end of the audio"}};
  for (const Case& c : cases) ASSERT_TRUE(WriteWide(dir_ + "\\" + c.name, SilentWav(c.seconds)));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemoResult result = Run("--module 0 \"" + dir_ + "\\" + c.name + "\" --frames 1000", 0);
    EXPECT_TRUE(Contains(result.out, c.says)) << result.out << result.err;
  }
}

bool CopyWide(const std::string& from, const std::string& to) {
  return CopyFileW(Wide(from).c_str(), Wide(to).c_str(), FALSE) != 0;
}

// The plug-in named with --dll in a folder outside the ANSI code page, and
// the player itself in one (finding the library beside it): each loads by
// its wide name and lists the modules.
TEST_F(DemoEndToEnd, LibraryAndPlayerInFoldersOfAnyScriptAreFound) {
  struct Case {
    const char* what;
    const char* folder;  // UTF-8, under the test's folder
    bool dllOption;      // --dll names the library; else the player's own copy runs
  };
  const Case cases[] = {
      {"--dll in dll\xce\xa9", "dll\xce\xa9", true},
      {"--dll in M\xc3\xbcller", "M\xc3\xbcller", true},
      {"the player in bin\xce\xa9", "bin\xce\xa9", false},
      {"the player in \xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string folder = dir_ + "\\" + c.folder;
    ASSERT_TRUE(CreateDirectoryW(Wide(folder).c_str(), nullptr));
    ASSERT_TRUE(CopyWide(BuildPath("vis_zarn.dll"), folder + "\\vis_zarn.dll"));
    DemoResult result;
    if (c.dllOption) {
      result = RunDemo("--list --dll \"" + folder + "\\vis_zarn.dll\"");
    } else {
      ASSERT_TRUE(CopyWide(BuildPath("tools/zarn_demo.exe"), folder + "\\zarn_demo.exe"));
      result = RunDemo("--list", 90000, folder + "\\zarn_demo.exe");
    }
    EXPECT_TRUE(result.finished);
    EXPECT_EQ(result.exitCode, 0u) << "stdout:\n" << result.out << "stderr:\n" << result.err;
    EXPECT_TRUE(Contains(result.out, "3  3D Carpet")) << result.out;
  }
}

// The pictures of --capture and the raw video of --raw-video go to
// folders outside the ANSI code page by their own names.
TEST_F(DemoEndToEnd, PicturesAndVideoGoToFoldersOfAnyScript) {
  const std::string folder = dir_ + "\\cap\xce\xa9";
  DemoResult captured = Run("--module 0 --signal sine --frames 3 --capture \"" + folder + "\"", 0);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(folder + "\\frame_*.png").c_str(), &found);
  int pictures = 0;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      ++pictures;
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(pictures, 3) << captured.out << captured.err;

  const std::string video = folder + "\\video\xce\xa9.rgb";
  DemoResult raw = Run("--module 0 --signal sine --frames 2 --raw-video \"" + video + "\"", 0);
  WIN32_FILE_ATTRIBUTE_DATA data = {};
  ASSERT_TRUE(GetFileAttributesExW(Wide(video).c_str(), GetFileExInfoStandard, &data))
      << raw.out << raw.err;
  EXPECT_EQ(data.nFileSizeLow, 2u * 640 * 480 * 3) << "two frames of 640 x 480 RGB";
}

// Files and arguments a user meets: one line that says what is wrong in
// words, exit status 2, and no crash; or, where the file is good, it plays.
TEST_F(DemoEndToEnd, HostileFilesGetWordsNotNumbers) {
  Bytes mp3 = ReadTableFile("cbr_44100_stereo.mp3");
  ASSERT_GT(mp3.size(), 40000u);
  Bytes junkThenMp3(5120, 0);
  for (size_t i = 0; i < junkThenMp3.size(); ++i) junkThenMp3[i] = static_cast<unsigned char>(i * 13 + 5);
  junkThenMp3.insert(junkThenMp3.end(), mp3.begin(), mp3.end());
  // Free format: MPEG-1 Layer III headers with bit rate index 0, a frame
  // of 500 bytes apart.
  Bytes freeFormat;
  for (int i = 0; i < 20; ++i) {
    Bytes frame(500, 0x11);
    frame[0] = 0xff; frame[1] = 0xfb; frame[2] = 0x00; frame[3] = 0x44;
    freeFormat.insert(freeFormat.end(), frame.begin(), frame.end());
  }
  CreateDirectoryA((dir_ + "\\folder.wav").c_str(), nullptr);
  struct Case {
    const char* name;
    Bytes file;  // written to damaged.bin unless 'path' is given
    const char* path;
    const char* extra;
    unsigned long status;
    const char* says;  // in the one line on standard error, or on standard output for status 0
  };
  const Case cases[] = {
      {"a missing file", {}, "absent.wav", "", 2, "absent.wav: no such file"},
      {"a folder", {}, "folder.wav", "", 2, "folder.wav: a folder, not a file"},
      {"a rate of 2^31", [] {
         Bytes b = FormatBody(1, 2, 44100, 16);
         b[4] = 0; b[5] = 0; b[6] = 0; b[7] = 0x80;
         return Riff({Chunk("fmt ", b), Chunk("data", Bytes(400, 0))});
       }(), nullptr, "", 2, "sample rate 2147483648 Hz"},
      {"free-format MP3", freeFormat, nullptr, "", 2, "a free-format MP3 stream"},
      {"MP3 after 5 KB of junk", junkThenMp3, nullptr, "", 0, "100 frames, end of the audio"},
      {"RIFF size 0", Riff({Chunk("fmt ", FormatBody(1, 2, 11025, 8)), Chunk("data", Bytes(4410, 0x80))}, 0),
       nullptr, "", 0, "10 frames, end of the audio"},
      {"--frames 2^31", SilentWav(0.2), nullptr, "--frames 2147483648", 2,
       "--frames needs a count from 1 to 2147483647"},
      {"MP3 in a WAV with no average rate", [&] {
         Bytes b = ReadTableFile("mp3_in_wav_44100_stereo.wav");
         for (size_t at = 12; at + 20 < b.size(); ++at) {
           if (std::memcmp(b.data() + at, "fmt ", 4) == 0) {
             for (int k = 0; k < 4; ++k) b[at + 16 + k] = 0;
             break;
           }
         }
         return b;
       }(), nullptr, "", 0, "end of the audio"},
      {"IMA ADPCM with block align 0", DecoderCaseFile(ImaAdpcmBody(2, 0, 2041)), nullptr, "", 2,
       "with block align 0"},
      {"IMA ADPCM, 65533 samples in blocks of 4", DecoderCaseFile(ImaAdpcmBody(1, 4, 65533)), nullptr,
       "", 2, "with block align 4"},
      {"MS ADPCM with 0 samples per block", DecoderCaseFile(MsAdpcmBody(1, 1024, 0)), nullptr, "", 2,
       "0 samples per block"},
      {"MS ADPCM with block align 1", DecoderCaseFile(MsAdpcmBody(1, 1, 2036)), nullptr, "", 2,
       "with block align 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ + "\\" + (c.path != nullptr ? c.path : "damaged.bin");
    if (c.path == nullptr) {
      ASSERT_TRUE(WriteFileBytes(path, c.file));
    }
    DemoResult result = Run("--module 0 \"" + path + "\" --frames 1000 " + c.extra, c.status);
    std::vector<std::string> lines = result.ErrLines();
    if (c.status == 0) {
      EXPECT_TRUE(Contains(result.out, c.says)) << result.out;
      EXPECT_EQ(lines.size(), 0u) << result.err;
    } else {
      // Every row runs to its checks, whatever an earlier one did.
      EXPECT_EQ(lines.size(), 1u) << result.err;
      if (!lines.empty()) {
        EXPECT_TRUE(Contains(lines[0], c.says)) << lines[0];
      }
    }
  }
}

// A file from about 600 MB up once could not be read at all (the whole of
// it was mapped into the process). A sparse WAV of 700 MB costs no disk.
TEST_F(DemoEndToEnd, AFileOf700MbPlays) {
  std::string path = dir_ + "\\long.wav";
  const uint32_t dataBytes = 700u << 20;
  Bytes header = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))}, 4 + 24 + 8 + dataBytes);
  PutId(&header, "data");
  Put32(&header, dataBytes);
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(file, header.data(), static_cast<DWORD>(header.size()), &written, nullptr));
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(header.size()) + dataBytes;
  ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
  ASSERT_TRUE(SetEndOfFile(file));
  CloseHandle(file);
  DemoResult result = Run("--module 0 \"" + path + "\" --frames 5", 0);
  EXPECT_TRUE(Contains(result.out, "5 frames, frame count reached")) << result.out << result.err;
  DeleteFileA(path.c_str());
}

// A song dropped on the program (its name the only argument) plays with
// its sound; a device that is missing is said so, and the run goes on.
TEST_F(DemoEndToEnd, ASongDroppedOnTheProgramPlaysWithItsSound) {
  std::string path = dir_ + "\\dropped.wav";
  ASSERT_TRUE(WriteFileBytes(path, SilentWav(0.3)));
  DemoResult result = Run("\"" + path + "\"", 0);
  EXPECT_TRUE(Contains(result.out, "end of the audio")) << result.out;
  if (waveOutGetNumDevs() == 0) {
    EXPECT_TRUE(Contains(result.out, "--play: no audio device")) << result.out;
  }
}


// The count in the player's "NAME: N frames, ..." line, -1 without one.
long FramesShown(const std::string& out) {
  size_t at = out.find(" frames, ");
  if (at == std::string::npos) return -1;
  size_t start = out.rfind(": ", at);
  return start == std::string::npos ? -1 : std::atol(out.c_str() + start + 2);
}

// The first window another process makes, once the test has asked.
DWORD g_watchedProcess = 0;
HWND g_madeWindow = nullptr;

void CALLBACK OnWindowMade(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (object == OBJID_WINDOW && process == g_watchedProcess && g_madeWindow == nullptr) {
    g_madeWindow = window;
  }
}

// Waits until 'player' has made a window (its host window: the file is
// open by then), at most 'timeoutMs' and not past the player's end,
// handling this thread's messages (Wine tells of the windows of other
// processes with them).
bool WaitForAWindowOf(HANDLE player, DWORD timeoutMs) {
  g_watchedProcess = GetProcessId(player);
  g_madeWindow = nullptr;
  HWINEVENTHOOK hook = SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                                       OnWindowMade, g_watchedProcess, 0, WINEVENT_OUTOFCONTEXT);
  const DWORD start = GetTickCount();
  while (g_madeWindow == nullptr) {
    const DWORD elapsed = GetTickCount() - start;
    if (elapsed >= timeoutMs ||
        MsgWaitForMultipleObjects(1, &player, FALSE, timeoutMs - elapsed, QS_ALLINPUT) ==
            WAIT_OBJECT_0) {
      break;
    }
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
  }
  if (hook != nullptr) UnhookWinEvent(hook);
  return g_madeWindow != nullptr;
}

// A file cut to half its length by another program while the player reads
// it: the run ends where the file now ends, with one line that says so,
// status 2, the plug-in's window gone and the desktop's mode back (the
// fixture's checks). The cut comes once the player pumps its messages, when
// the file is open and the plug-in starting, long before the run reaches
// the middle of 20 s of sound.
TEST_F(DemoEndToEnd, AFileCutWhileItPlaysEndsTheRunWithOneLine) {
  Bytes tone(static_cast<size_t>(20 * 44100) * 4);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<unsigned char>((i * 37) >> 3);
  Bytes mp3Piece = ReadTableFile("cbr_44100_stereo_notag.mp3");
  ASSERT_GT(mp3Piece.size(), 30000u);
  Bytes mp3;  // the same untagged stream ten times over: about 20 s
  for (int i = 0; i < 10; ++i) mp3.insert(mp3.end(), mp3Piece.begin(), mp3Piece.end());
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {
      {"PCM WAV", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", tone)})},
      {"MP3", mp3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir_ + "\\cut.bin";
    ASSERT_TRUE(WriteFileBytes(path, c.file));
    DemoProcess demo;
    ASSERT_TRUE(demo.Start("--module 0 \"" + path + "\" --frames 100000", "cut"));
    ASSERT_TRUE(WaitForAWindowOf(demo.Handle(), 60000)) << "the player made no window";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << "the player keeps others from writing the file";
    LARGE_INTEGER half;
    half.QuadPart = static_cast<LONGLONG>(c.file.size() / 2);
    EXPECT_TRUE(SetFilePointerEx(file, half, nullptr, FILE_BEGIN) && SetEndOfFile(file));
    CloseHandle(file);
    DemoResult result = demo.Wait(90000);
    ASSERT_TRUE(result.finished) << "the player still ran at the time-out";
    EXPECT_EQ(result.exitCode, 2u) << result.out << result.err;
    EXPECT_TRUE(Contains(result.out, "end of the audio")) << result.out;
    long frames = FramesShown(result.out);
    EXPECT_GT(frames, 0) << result.out;
    EXPECT_LT(frames, 600) << "20 s of sound cut to half ends near frame 500: " << result.out;
    std::vector<std::string> lines = result.ErrLines();
    EXPECT_EQ(lines.size(), 1u) << result.err;
    if (!lines.empty()) {
      EXPECT_TRUE(Contains(lines[0], "cannot be read at byte")) << lines[0];
    }
  }
}

}  // namespace
