#include <gtest/gtest.h>
#include <windows.h>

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

}  // namespace
