#include <gtest/gtest.h>

#include <cstdio>

#include "demo/wav_reader.h"
#include "player_audio/guarded_buffer.h"
#include "player_audio/wav_cases.h"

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

TEST(WavReader, ReadsGoodFilesOfEachKind) {
  for (const GoodWave& c : GoodWaves()) {
    SCOPED_TRACE(c.name);
    GuardedBuffer buffer(c.file);
    PcmAudio audio;
    std::string error, note = "left over";
    ASSERT_TRUE(ReadWave(buffer.data(), buffer.size(), &audio, &error, &note)) << error;
    if (c.note[0] == '\0') {
      EXPECT_EQ(note, "");
    } else {
      EXPECT_NE(note.find(c.note), std::string::npos)
          << "expected a note with \"" << c.note << "\", got \"" << note << "\"";
      EXPECT_EQ(note.find('\n'), std::string::npos) << "one line: " << note;
    }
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

TEST(WavReader, RefusesBadFilesWithAClearErrorAndReadsNoFurther) {
  for (const BadWave& c : BadWaves()) {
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

// Every cut of a good file, at every length, is refused until the data
// chunk's header is whole, then read with the whole frames that are there;
// none reads past its end (the guard page would fault).
TEST(WavReader, EveryCutOfAGoodFileStaysInsideTheBuffer) {
  const Bytes& samples = Stereo16();
  Bytes good = Riff({Chunk("LIST", Bytes(5, 'i')), Chunk("fmt ", ExtensibleBody(2, 44100, 16, 1)),
                     Chunk("data", samples)});
  size_t dataStart = good.size() - samples.size();
  for (size_t length = 0; length <= good.size(); ++length) {
    SCOPED_TRACE(length);
    GuardedBuffer buffer(Bytes(good.begin(), good.begin() + length));
    PcmAudio audio;
    std::string error, note;
    bool read = ReadWave(buffer.data(), buffer.size(), &audio, &error, &note);
    ASSERT_EQ(read, length >= dataStart) << error;
    if (read) {
      EXPECT_EQ(audio.frameCount, (length - dataStart) / 4);
      EXPECT_EQ(note.empty(), length == good.size()) << note;
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
}

}  // namespace
