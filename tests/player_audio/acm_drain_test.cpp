#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "demo/acm_source.h"
#include "demo/byte_source.h"

namespace {

// A decoder of its own behind the player's ACM calls: each input byte
// becomes one 16-bit sample (the byte in the high half). Like a real
// decoder with look-ahead, it keeps the last kHeld input bytes back until a
// conversion passes ACM_STREAMCONVERTF_END, and then hands them out at most
// kPerDrain a conversion, so that only a drain of several conversions gets
// them all.
struct FakeDecoder {
  static constexpr size_t kHeld = 3000, kPerDrain = 1000;
  std::deque<unsigned char> held;
  int opened = 0, closed = 0, prepared = 0, unprepared = 0;
  int endConversions = 0;
  // Like a decoder that takes the last input in and has no sound for it
  // yet: an END conversion that takes input gives nothing.
  bool quietWhileTaking = false;
};
FakeDecoder* g_fake = nullptr;
char g_streamTag;

MMRESULT WINAPI FakeOpen(LPHACMSTREAM stream, HACMDRIVER, LPWAVEFORMATEX, LPWAVEFORMATEX to,
                         LPWAVEFILTER, DWORD_PTR, DWORD_PTR, DWORD) {
  if (to->wFormatTag != WAVE_FORMAT_PCM || to->wBitsPerSample != 16) return ACMERR_NOTPOSSIBLE;
  *stream = reinterpret_cast<HACMSTREAM>(&g_streamTag);
  ++g_fake->opened;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeSize(HACMSTREAM, DWORD input, LPDWORD output, DWORD) {
  *output = input * 2;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakePrepare(HACMSTREAM, LPACMSTREAMHEADER header, DWORD) {
  header->fdwStatus |= ACMSTREAMHEADER_STATUSF_PREPARED;
  ++g_fake->prepared;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeConvert(HACMSTREAM, LPACMSTREAMHEADER header, DWORD flags) {
  FakeDecoder& f = *g_fake;
  f.held.insert(f.held.end(), header->pbSrc, header->pbSrc + header->cbSrcLength);
  header->cbSrcLengthUsed = header->cbSrcLength;
  size_t give = 0;
  if (flags & ACM_STREAMCONVERTF_END) {
    ++f.endConversions;
    give = f.held.size() < FakeDecoder::kPerDrain ? f.held.size() : FakeDecoder::kPerDrain;
    if (f.quietWhileTaking && header->cbSrcLength > 0) give = 0;
  } else if (f.held.size() > FakeDecoder::kHeld) {
    give = f.held.size() - FakeDecoder::kHeld;
  }
  if (give > header->cbDstLength / 2) give = header->cbDstLength / 2;
  for (size_t i = 0; i < give; ++i) {
    header->pbDst[2 * i] = 0;
    header->pbDst[2 * i + 1] = f.held.front();
    f.held.pop_front();
  }
  header->cbDstLengthUsed = static_cast<DWORD>(2 * give);
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeUnprepare(HACMSTREAM, LPACMSTREAMHEADER header, DWORD) {
  header->fdwStatus &= ~ACMSTREAMHEADER_STATUSF_PREPARED;
  ++g_fake->unprepared;
  return MMSYSERR_NOERROR;
}

MMRESULT WINAPI FakeClose(HACMSTREAM, DWORD) {
  ++g_fake->closed;
  return MMSYSERR_NOERROR;
}

const AcmCalls kFakeCalls = {FakeOpen,    FakeSize,      FakePrepare,
                             FakeConvert, FakeUnprepare, FakeClose};

// A mono 8 kHz format of one byte per sample that no check of the
// player's singles out (A-law's tag).
std::vector<unsigned char> FakeFormat() {
  WAVEFORMATEX f = {};
  f.wFormatTag = 0x0006;
  f.nChannels = 1;
  f.nSamplesPerSec = 8000;
  f.nAvgBytesPerSec = 8000;
  f.nBlockAlign = 1;
  f.wBitsPerSample = 8;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(&f);
  return std::vector<unsigned char>(p, p + sizeof(f));
}

// What the decoder holds back until the input has ended comes out only to
// conversions that say so, and only over several of them: every input
// byte's sample is read, in order, and the stream is closed as opened.
TEST(AcmDrain, WhatTheDecoderHoldsUntilTheEndIsDrainedWhole) {
  for (size_t length : {size_t{2000}, size_t{100000}}) {
    SCOPED_TRACE(length);
    FakeDecoder fake;
    g_fake = &fake;
    std::vector<unsigned char> input(length);
    for (size_t i = 0; i < length; ++i) input[i] = static_cast<unsigned char>(i * 7 + i / 251);
    MemoryBytes bytes(input.data(), input.size());
    std::vector<unsigned char> got;
    {
      AcmSource source(kFakeCalls);
      std::string error;
      ASSERT_TRUE(source.Open(FakeFormat(), "a held-back format",
                              std::make_unique<WaveBlockInput>(&bytes, 0, length, 1), &error))
          << error;
      unsigned char piece[2 * 700];
      size_t n;
      while ((n = source.Read(piece, 700)) > 0) {
        for (size_t i = 0; i < n; ++i) got.push_back(piece[2 * i + 1]);
      }
      EXPECT_EQ(source.Problem(), "");
    }
    ASSERT_EQ(got.size(), length) << "expected every input byte's sample, got " << got.size()
                                  << " (" << fake.endConversions << " conversions with END)";
    EXPECT_TRUE(got == input) << "the samples came out of order";
    EXPECT_GE(fake.endConversions, 3);
    EXPECT_EQ(fake.held.size(), 0u);
    EXPECT_EQ(fake.opened, 1);
    EXPECT_EQ(fake.closed, 1);
    EXPECT_EQ(fake.prepared, fake.unprepared);
    g_fake = nullptr;
  }
}

// Reads the source to its end, the high byte of each sample.
std::vector<unsigned char> ReadAll(AcmSource* source) {
  std::vector<unsigned char> got;
  unsigned char piece[2 * 700];
  size_t n;
  while ((n = source->Read(piece, 700)) > 0) {
    for (size_t i = 0; i < n; ++i) got.push_back(piece[2 * i + 1]);
  }
  return got;
}

std::vector<unsigned char> Pattern(size_t length) {
  std::vector<unsigned char> input(length);
  for (size_t i = 0; i < length; ++i) input[i] = static_cast<unsigned char>(i * 7 + i / 251 + 1);
  return input;
}

// An END conversion that takes the last input and gives no sound yet is no
// end: the drain goes on until a conversion neither takes nor gives.
TEST(AcmDrain, AnEndConversionThatTakesInputWithoutSoundIsNoEnd) {
  FakeDecoder fake;
  fake.quietWhileTaking = true;
  g_fake = &fake;
  const std::vector<unsigned char> input = Pattern(2000);
  MemoryBytes bytes(input.data(), input.size());
  std::vector<unsigned char> got;
  {
    AcmSource source(kFakeCalls);
    std::string error;
    ASSERT_TRUE(source.Open(FakeFormat(), "a held-back format",
                            std::make_unique<WaveBlockInput>(&bytes, 0, input.size(), 1), &error))
        << error;
    got = ReadAll(&source);
    EXPECT_EQ(source.Problem(), "");
  }
  EXPECT_EQ(got.size(), input.size()) << "the drain stopped at the quiet conversion";
  EXPECT_TRUE(got == input);
  g_fake = nullptr;
}

// A block that a file cut while it plays gives only in part ends the sound
// with the line that says so: no sample of bytes that were not read.
TEST(AcmDrain, ABlockReadInPartEndsTheSoundWithOneLine) {
  FakeDecoder fake;
  g_fake = &fake;
  const std::vector<unsigned char> input = Pattern(20000);
  MemoryBytes bytes(input.data(), input.size());
  std::vector<unsigned char> got;
  std::string problem;
  {
    AcmSource source(kFakeCalls);
    std::string error;
    // The data chunk claims twice what the file now holds.
    ASSERT_TRUE(source.Open(FakeFormat(), "a held-back format",
                            std::make_unique<WaveBlockInput>(&bytes, 0, 2 * input.size(), 100),
                            &error))
        << error;
    got = ReadAll(&source);
    problem = source.Problem();
  }
  ASSERT_LE(got.size(), input.size()) << "sound from bytes the file does not hold";
  EXPECT_TRUE(std::equal(got.begin(), got.end(), input.begin()))
      << "samples of stale bytes came out";
  EXPECT_NE(problem.find("cannot be read at byte 20000"), std::string::npos) << problem;
  g_fake = nullptr;
}

// A decoder whose look-ahead varies from none to two pieces (as an MP3
// decoder holds frames back for its bit reservoir) gives up to two pieces'
// sound more in one conversion than it took: the pieces a conversion takes
// leave room for that, so the decoder never has to keep sound back for want
// of room.
struct ReservoirDecoder {
  static constexpr size_t kFramesPerPiece = 1024;
  std::deque<unsigned char> held;  // pieces taken, not yet given
  int conversions = 0;
  int shortOfRoom = 0;
};
ReservoirDecoder* g_reservoir = nullptr;

MMRESULT WINAPI ReservoirConvert(HACMSTREAM, LPACMSTREAMHEADER header, DWORD flags) {
  ReservoirDecoder& r = *g_reservoir;
  r.held.insert(r.held.end(), header->pbSrc, header->pbSrc + header->cbSrcLength);
  header->cbSrcLengthUsed = header->cbSrcLength;
  const size_t lookAhead = (flags & ACM_STREAMCONVERTF_END) ? 0 : (r.conversions++ % 2 == 0 ? 2 : 0);
  size_t give = r.held.size() > lookAhead ? r.held.size() - lookAhead : 0;
  const size_t room = header->cbDstLength / (2 * ReservoirDecoder::kFramesPerPiece);
  if (give > room) {
    if (!(flags & ACM_STREAMCONVERTF_END)) ++r.shortOfRoom;
    give = room;
  }
  for (size_t p = 0; p < give; ++p) {
    for (size_t i = 0; i < ReservoirDecoder::kFramesPerPiece; ++i) {
      const size_t at = 2 * (p * ReservoirDecoder::kFramesPerPiece + i);
      header->pbDst[at] = 0;
      header->pbDst[at + 1] = r.held.front();
    }
    r.held.pop_front();
  }
  header->cbDstLengthUsed = static_cast<DWORD>(2 * give * ReservoirDecoder::kFramesPerPiece);
  return MMSYSERR_NOERROR;
}

const AcmCalls kReservoirCalls = {FakeOpen,         FakeSize,      FakePrepare,
                                  ReservoirConvert, FakeUnprepare, FakeClose};

// Pieces of one byte, each of which decodes to up to kFramesPerPiece frames.
class SmallPieces : public CompressedInput {
 public:
  explicit SmallPieces(const std::vector<unsigned char>& bytes) : bytes_(bytes) {}
  bool Next(const unsigned char** piece, size_t* size) override {
    if (at_ >= bytes_.size()) return false;
    *piece = &bytes_[at_++];
    *size = 1;
    return true;
  }
  size_t MostFramesPerPiece() const override { return ReservoirDecoder::kFramesPerPiece; }

 private:
  const std::vector<unsigned char>& bytes_;
  size_t at_ = 0;
};

TEST(AcmDrain, EachConversionLeavesRoomForSoundTheDecoderHeldBack) {
  FakeDecoder fake;
  g_fake = &fake;
  ReservoirDecoder reservoir;
  g_reservoir = &reservoir;
  const std::vector<unsigned char> input = Pattern(1000);
  std::vector<unsigned char> got;
  {
    AcmSource source(kReservoirCalls);
    std::string error;
    ASSERT_TRUE(source.Open(FakeFormat(), "a reservoir format",
                            std::make_unique<SmallPieces>(input), &error))
        << error;
    std::vector<unsigned char> all = ReadAll(&source);
    for (size_t i = 0; i < all.size(); i += ReservoirDecoder::kFramesPerPiece) got.push_back(all[i]);
    EXPECT_EQ(all.size(), input.size() * ReservoirDecoder::kFramesPerPiece);
    EXPECT_EQ(source.Problem(), "");
  }
  EXPECT_GT(reservoir.conversions, 10);
  EXPECT_EQ(reservoir.shortOfRoom, 0) << "conversions whose sound did not fit the buffer";
  EXPECT_TRUE(got == input) << "the pieces' sound came out of order";
  g_fake = nullptr;
  g_reservoir = nullptr;
}

}  // namespace
