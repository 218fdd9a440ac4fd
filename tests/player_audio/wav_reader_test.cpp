#include <gtest/gtest.h>

#include <cstdio>

#include "demo/wav_reader.h"
#include "wav_builder.h"

namespace {

// A read past a guarded buffer faults. Say so and end the program at once
// with a failure, rather than leave the fault to Wine's debugger, which
// would keep the test waiting until CTest's time-out.
LONG WINAPI ReportFault(EXCEPTION_POINTERS* info) {
  std::fprintf(stderr, "FAILED: exception 0x%08lx at %p (a read outside the buffer?)\n",
               static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode),
               info->ExceptionRecord->ExceptionAddress);
  std::fflush(stderr);
  ExitProcess(3);
}

const bool g_faultsReported = (SetUnhandledExceptionFilter(ReportFault), true);

struct GoodCase {
  const char* name;
  Bytes file;
  int channels, rate, bits;
  size_t frames;
  Bytes firstBytes;  // the start of the sample data
};

const Bytes kStereo16 = Samples16({0x1234, -2, 0x7fff, -32768, 5, 6});
const Bytes kMono8 = {0x00, 0x80, 0xff, 0x7f, 0x01};

std::vector<GoodCase> GoodCases() {
  return {
      {"16-bit stereo", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", kStereo16)}),
       2, 44100, 16, 3, kStereo16},
      {"16-bit mono", Riff({Chunk("fmt ", FormatBody(1, 1, 22050, 16)), Chunk("data", kStereo16)}),
       1, 22050, 16, 6, kStereo16},
      {"8-bit mono, odd data padded",
       Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 8)), Chunk("data", kMono8)}), 1, 8000, 8, 5,
       kMono8},
      {"8-bit stereo", Riff({Chunk("fmt ", FormatBody(1, 2, 11025, 8)), Chunk("data", kMono8)}), 2,
       11025, 8, 2, kMono8},
      {"extensible 16-bit stereo",
       Riff({Chunk("fmt ", ExtensibleBody(2, 48000, 16, 1)), Chunk("data", kStereo16)}), 2, 48000,
       16, 3, kStereo16},
      {"data before fmt, a LIST between",
       Riff({Chunk("data", kStereo16), Chunk("LIST", Bytes(10, 'x')),
             Chunk("fmt ", FormatBody(1, 2, 44100, 16))}),
       2, 44100, 16, 3, kStereo16},
      {"odd chunk with its pad byte before fmt and data",
       Riff({Chunk("junk", Bytes(3, 0xee)), Chunk("fmt ", FormatBody(1, 1, 8000, 8)),
             Chunk("data", kMono8), Chunk("cue ", Bytes(4, 0))}),
       1, 8000, 8, 5, kMono8},
      {"odd last chunk without its pad byte",
       Riff({Chunk("fmt ", FormatBody(1, 1, 8000, 8)), Chunk("data", kMono8, -1, false)}), 1, 8000,
       8, 5, kMono8},
      {"RIFF size beyond the file",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", kStereo16)}, 1000000), 2,
       44100, 16, 3, kStereo16},
      {"RIFF size ends before trailing bytes",
       [] {
         Bytes b = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", kStereo16)});
         b.insert(b.end(), {'g', 'a', 'r', 'b', 'a', 'g', 'e', 0xff, 0xff, 0xff});
         return b;
       }(),
       2, 44100, 16, 3, kStereo16},
      {"last frame cut short",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)),
             Chunk("data", Bytes(kStereo16.begin(), kStereo16.begin() + 10))}),
       2, 44100, 16, 2, Bytes(kStereo16.begin(), kStereo16.begin() + 8)},
  };
}

TEST(WavReader, ReadsGoodFilesOfEachKind) {
  for (const GoodCase& c : GoodCases()) {
    SCOPED_TRACE(c.name);
    GuardedBuffer buffer(c.file);
    PcmAudio audio;
    std::string error;
    ASSERT_TRUE(ReadWave(buffer.data(), buffer.size(), &audio, &error)) << error;
    EXPECT_EQ(audio.channels, c.channels);
    EXPECT_EQ(audio.sampleRate, c.rate);
    EXPECT_EQ(audio.bitsPerSample, c.bits);
    EXPECT_EQ(audio.blockAlign, c.channels * c.bits / 8);
    EXPECT_EQ(audio.frameCount, c.frames);
    EXPECT_FALSE(audio.loops);
    ASSERT_GE(audio.data, buffer.data());
    ASSERT_LE(audio.data + audio.frameCount * audio.blockAlign, buffer.data() + buffer.size());
    EXPECT_EQ(Bytes(audio.data, audio.data + c.firstBytes.size()), c.firstBytes);
  }
}

struct BadCase {
  const char* name;
  Bytes file;
  const char* error;  // a part of the expected message
};

std::vector<BadCase> BadCases() {
  Bytes good = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", kStereo16)});
  return {
      {"empty", {}, "empty file"},
      {"truncated RIFF header", Bytes(good.begin(), good.begin() + 9), "truncated RIFF header"},
      {"not RIFF", [&] { Bytes b = good; b[3] = 'X'; return b; }(), "not a RIFF WAVE"},
      {"not WAVE", [&] { Bytes b = good; b[8] = 'A'; return b; }(), "not a RIFF WAVE"},
      {"fmt chunk cut", Bytes(good.begin(), good.begin() + 30), "fmt  chunk claims 16 bytes"},
      {"truncated data", Bytes(good.begin(), good.end() - 3), "data chunk claims 12 bytes"},
      {"data claims more than the file has",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", kStereo16, 100000)}),
       "data chunk claims 100000 bytes, the file has 12"},
      {"data claims 4 GB",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", kStereo16, 0xffffffff)}),
       "claims 4294967295 bytes"},
      {"unknown chunk claims too much",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("LIST", Bytes(4, 0), 0xfffffff0),
             Chunk("data", kStereo16)}),
       "LIST chunk claims"},
      {"IEEE float", Riff({Chunk("fmt ", FormatBody(3, 2, 44100, 32)), Chunk("data", kStereo16)}),
       "format tag 3 is not PCM"},
      {"MPEG layer 3",
       Riff({Chunk("fmt ", FormatBody(0x55, 2, 44100, 16)), Chunk("data", kStereo16)}),
       "format tag 85 is not PCM"},
      {"extensible float",
       Riff({Chunk("fmt ", ExtensibleBody(2, 44100, 16, 3)), Chunk("data", kStereo16)}),
       "sub-format 3, not PCM"},
      {"extensible too short",
       Riff({Chunk("fmt ", FormatBody(0xFFFE, 2, 44100, 16)), Chunk("data", kStereo16)}),
       "WAVE_FORMAT_EXTENSIBLE fmt chunk too short"},
      {"fmt too short", Riff({Chunk("fmt ", Bytes(14, 1)), Chunk("data", kStereo16)}),
       "fmt chunk of 14 bytes"},
      {"24-bit", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 24)), Chunk("data", kStereo16)}),
       "24-bit samples"},
      {"six channels", Riff({Chunk("fmt ", FormatBody(1, 6, 44100, 16)), Chunk("data", kStereo16)}),
       "6 channels"},
      {"block align wrong",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16, 3)), Chunk("data", kStereo16)}),
       "block align 3"},
      {"no data", Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16))}), "no data chunk"},
      {"no fmt", Riff({Chunk("data", kStereo16)}), "no fmt chunk"},
      {"two fmt chunks",
       Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("fmt ", FormatBody(1, 1, 8000, 8)),
             Chunk("data", kStereo16)}),
       "two fmt chunks"},
  };
}

TEST(WavReader, RefusesBadFilesWithAClearErrorAndReadsNoFurther) {
  for (const BadCase& c : BadCases()) {
    SCOPED_TRACE(c.name);
    GuardedBuffer buffer(c.file);
    PcmAudio audio;
    audio.channels = 99;  // must stay as it was
    std::string error;
    EXPECT_FALSE(ReadWave(buffer.data(), buffer.size(), &audio, &error));
    EXPECT_NE(error.find(c.error), std::string::npos)
        << "expected an error with \"" << c.error << "\", got \"" << error << "\"";
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
    EXPECT_EQ(audio.channels, 99);
    EXPECT_EQ(audio.data, nullptr);
  }
}

// Every cut of a good file, at every length, is either read whole or
// refused; none reads past its end (the guard page would fault).
TEST(WavReader, EveryCutOfAGoodFileStaysInsideTheBuffer) {
  Bytes good = Riff({Chunk("LIST", Bytes(5, 'i')), Chunk("fmt ", ExtensibleBody(2, 44100, 16, 1)),
                     Chunk("data", kStereo16)});
  for (size_t length = 0; length <= good.size(); ++length) {
    SCOPED_TRACE(length);
    GuardedBuffer buffer(Bytes(good.begin(), good.begin() + length));
    PcmAudio audio;
    std::string error;
    bool read = ReadWave(buffer.data(), buffer.size(), &audio, &error);
    EXPECT_EQ(read, length == good.size()) << error;
    if (!read) {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
