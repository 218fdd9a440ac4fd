#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "demo/acm_source.h"
#include "demo/audio_file.h"
#include "demo/file_bytes.h"
#include "demo/mp3_scan.h"
#include "demo/wav_reader.h"
#include "player_audio/decoder_cases.h"
#include "support/build_path.h"

namespace {

Bytes TableBytes(const std::string& name) {
  std::ifstream file(BuildPath("audio_table/" + name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The offset of the fmt chunk's body in a WAV file.
size_t FormatAt(const Bytes& wav) {
  for (size_t at = 12; at + 8 <= wav.size(); ++at) {
    if (std::memcmp(wav.data() + at, "fmt ", 4) == 0) return at + 8;
  }
  return 0;
}

void Patch32(Bytes* b, size_t at, uint32_t v) {
  for (int k = 0; k < 4; ++k) (*b)[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

size_t FramesOf(PcmSource* source) {
  std::vector<unsigned char> piece(4096 * static_cast<size_t>(source->Format().blockAlign));
  size_t frames = 0, got = 0;
  while ((got = source->Read(piece.data(), 4096)) > 0) frames += got;
  return frames;
}

// The sample frames an MP3 stream held in a WAV's data chunk decodes to:
// every frame's, the decoder's own delay included.
size_t Mp3FramesInData(const Bytes& wav) {
  WaveLayout layout;
  std::string error;
  if (!ReadWaveLayout(wav.data(), wav.size(), &layout, &error)) return 0;
  Mp3Stream stream;
  if (!OpenMp3(layout.data, static_cast<size_t>(layout.dataSize), &stream, &error)) return 0;
  size_t frames = 0;
  uint64_t at = stream.start;
  Mp3Frame frame;
  while (NextMp3Frame(layout.data, stream, at, &frame) == Mp3Step::kFrame) {
    at += frame.length;
    frames += static_cast<size_t>(frame.samples);
  }
  return frames;
}

// Block fields the system's decoders divide by, or size their buffers
// from, are checked before a decoder is opened: one line says what is
// wrong (a decoder handed them ends the program, or asks for gigabytes).
TEST(HostileAudio, DamagedDecoderFieldsAreRefusedWithOneLine) {
  for (const DecoderCase& c : DamagedDecoderFormats()) {
    SCOPED_TRACE(c.name);
    Bytes file = DecoderCaseFile(c.fmt);
    AudioFile audio;
    std::string error, note;
    EXPECT_FALSE(audio.Open(file.data(), file.size(), &error, &note));
    EXPECT_NE(error.find(c.error), std::string::npos)
        << "expected an error with \"" << c.error << "\", got \"" << error << "\"";
    EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  }
}

// An MP3 in a WAV plays whole whatever average rate its header claims: 0
// and 1 (a variable bit rate stream's), or far above the stream's own,
// which would leave sound in the decoder past each conversion's room. The
// last conversion drains what the decoder still holds.
TEST(HostileAudio, AnMp3InAWavPlaysWholeWhateverRateItsHeaderClaims) {
  Bytes wav = TableBytes("mp3_in_wav_44100_stereo.wav");
  ASSERT_GT(wav.size(), 10000u) << "no table file (the fixture makes it)";
  // The fact chunk's count, which ends the sound before the last frame's.
  WaveLayout layout;
  std::string layoutError;
  ASSERT_TRUE(ReadWaveLayout(wav.data(), wav.size(), &layout, &layoutError)) << layoutError;
  size_t expected = layout.factFrames;
  ASSERT_GT(expected, 80000u);
  ASSERT_LT(expected, Mp3FramesInData(wav));
  size_t fmt = FormatAt(wav);
  ASSERT_GT(fmt, 0u);
  for (uint32_t average : {0u, 1u, 999u, 24000u, 480000u, 0xffffffffu}) {
    SCOPED_TRACE(average);
    Bytes file = wav;
    Patch32(&file, fmt + 8, average);
    AudioFile audio;
    std::string error, note;
    ASSERT_TRUE(audio.Open(file.data(), file.size(), &error, &note)) << error;
    std::unique_ptr<PcmSource> source = audio.NewSource(&error);
    ASSERT_NE(source, nullptr) << error;
    EXPECT_EQ(FramesOf(source.get()), expected);
    EXPECT_EQ(source->Problem(), "");
  }
}

// A decoder given less room than a conversion's sound keeps the rest back
// and hands it out only to conversions that say the input has ended: every
// frame's sound comes out all the same.
TEST(HostileAudio, WhatTheDecoderHoldsAtTheEndIsDrained) {
  Bytes wav = TableBytes("mp3_in_wav_44100_stereo.wav");
  ASSERT_GT(wav.size(), 10000u) << "no table file (the fixture makes it)";
  WaveLayout layout;
  std::string error;
  ASSERT_TRUE(ReadWaveLayout(wav.data(), wav.size(), &layout, &error)) << error;
  MemoryBytes bytes(wav.data(), wav.size());
  for (DWORD room : {DWORD{0}, DWORD{16 * 4608}, DWORD{4 * 4608}}) {
    SCOPED_TRACE(room);
    AcmSource source;
    ASSERT_TRUE(source.Open(layout.format, "MP3 in a WAV",
                            std::make_unique<WaveBlockInput>(&bytes, layout.dataOffset,
                                                             layout.dataSize, 1),
                            &error, room))
        << error;
    EXPECT_EQ(FramesOf(&source), Mp3FramesInData(wav));
    EXPECT_EQ(source.Problem(), "");
  }
}

// Writes 'bytes' to a file of the test's own and opens it for writing
// again, as another program would that cuts it while it plays.
struct ScratchFile {
  std::string path;
  explicit ScratchFile(const std::string& name, const Bytes& bytes) : path(BuildPath(name)) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  bool CutTo(uint64_t length) {
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(length);
    bool cut = SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && SetEndOfFile(file);
    CloseHandle(file);
    return cut;
  }
  ~ScratchFile() { DeleteFileW(WideFromUtf8(path).c_str()); }
};

// A file cut short by another program while it plays: the sound ends
// where the file now ends, with one line that says so, and nothing
// faults.
TEST(HostileAudio, AFileCutWhileItPlaysEndsTheSoundWithOneLine) {
  Bytes pcm = Riff({Chunk("fmt ", FormatBody(1, 2, 44100, 16)), Chunk("data", Bytes(400000, 7))});
  struct Case {
    const char* name;
    Bytes file;
  };
  const Case cases[] = {{"PCM WAV", pcm}, {"MP3", TableBytes("cbr_44100_stereo.mp3")}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.file.size(), 30000u);
    ScratchFile scratch("player_audio_cut.bin", c.file);
    FileBytes bytes;
    std::string error, note;
    ASSERT_TRUE(bytes.Open(scratch.path, &error)) << error;
    AudioFile audio;
    ASSERT_TRUE(audio.Open(&bytes, &error, &note)) << error;
    std::unique_ptr<PcmSource> source = audio.NewSource(&error);
    ASSERT_NE(source, nullptr) << error;
    std::vector<unsigned char> piece(4096 * static_cast<size_t>(source->Format().blockAlign));
    ASSERT_EQ(source->Read(piece.data(), 4096), 4096u);
    ASSERT_TRUE(scratch.CutTo(c.file.size() / 3));
    size_t frames = FramesOf(source.get());
    EXPECT_LT(frames, 4096u + 44100u);
    std::string problem = source->Problem();
    EXPECT_NE(problem.find("cannot be read at byte"), std::string::npos) << problem;
    EXPECT_EQ(problem.find('\n'), std::string::npos) << problem;
  }
}

}  // namespace
