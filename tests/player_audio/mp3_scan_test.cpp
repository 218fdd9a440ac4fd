#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "demo/mp3_scan.h"
#include "demo/sniff.h"
#include "player_audio/guarded_buffer.h"
#include "support/build_path.h"

namespace {

TEST(Mp3Scan, HeadersGiveVersionRateChannelsAndLength) {
  struct Case {
    unsigned char header[4];
    int version, bitrate, rate, channels;
    size_t length;
    int samples;
  };
  const Case cases[] = {
      {{0xff, 0xfb, 0x90, 0x64}, 10, 128, 44100, 2, 417, 1152},  // no padding
      {{0xff, 0xfb, 0x92, 0x64}, 10, 128, 44100, 2, 418, 1152},  // padded
      {{0xff, 0xfb, 0xe4, 0xc4}, 10, 320, 48000, 1, 960, 1152},
      {{0xff, 0xf3, 0x80, 0xc4}, 20, 64, 22050, 1, 208, 576},
      {{0xff, 0xe3, 0x84, 0x44}, 25, 64, 12000, 2, 384, 576},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    Mp3Frame frame;
    ASSERT_TRUE(ParseMp3Header(c.header, &frame));
    EXPECT_EQ(frame.version, c.version);
    EXPECT_EQ(frame.bitrate, c.bitrate);
    EXPECT_EQ(frame.sampleRate, c.rate);
    EXPECT_EQ(frame.channels, c.channels);
    EXPECT_EQ(frame.length, c.length);
    EXPECT_EQ(frame.samples, c.samples);
  }
  const unsigned char bad[][4] = {
      {0xff, 0xfb, 0xf0, 0x64},  // bit rate index 15
      {0xff, 0xfb, 0x00, 0x64},  // free format
      {0xff, 0xfb, 0x9c, 0x64},  // sample rate index 3
      {0xff, 0xeb, 0x90, 0x64},  // reserved version
      {0xff, 0xfd, 0x90, 0x64},  // Layer II
      {0xff, 0xfb, 0x90, 0x66},  // reserved emphasis
      {0xfe, 0xfb, 0x90, 0x64},  // no sync
  };
  for (const auto& header : bad) {
    Mp3Frame frame;
    EXPECT_FALSE(ParseMp3Header(header, &frame)) << std::hex << int(header[1]) << int(header[2]);
  }
}

Bytes TableFile(const std::string& name) {
  std::ifstream file(BuildPath("audio_table/" + name), std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(file), {});
}

// Every cut of a real MP3 (with its ID3v2 and ID3v1 tags) is either
// refused or walked to a clean stop, never outside the buffer (the guard
// page would fault); a cut inside the frames is told as one.
TEST(Mp3Scan, EveryCutOfARealFileStopsCleanlyInsideTheBuffer) {
  Bytes whole = TableFile("vbr_44100_stereo_id3.mp3");
  ASSERT_GT(whole.size(), 10000u) << "no table file (the fixture makes it)";
  Mp3Stream full;
  std::string error;
  ASSERT_TRUE(OpenMp3(whole.data(), whole.size(), &full, &error)) << error;
  EXPECT_GT(full.id3v2Bytes, 0u);
  EXPECT_EQ(full.end, whole.size() - 128) << "the ID3v1 tag is left out";
  EXPECT_TRUE(full.gapless);
  EXPECT_EQ(full.encoderDelay, 576);
  for (size_t length = 0; length <= whole.size(); length += length < 2000 ? 1 : 211) {
    SCOPED_TRACE(length);
    GuardedBuffer buffer(Bytes(whole.begin(), whole.begin() + static_cast<long>(length)));
    std::string what;
    SniffAudio(buffer.data(), buffer.size(), &what);
    Mp3Stream stream;
    if (!OpenMp3(buffer.data(), buffer.size(), &stream, &error)) {
      EXPECT_FALSE(error.empty());
      continue;
    }
    size_t at = stream.start;
    Mp3Frame frame;
    Mp3Step step;
    while ((step = NextMp3Frame(buffer.data(), stream, at, &frame)) == Mp3Step::kFrame) {
      at += frame.length;
    }
    EXPECT_LE(at, length);
    if (length < full.end) {
      EXPECT_NE(step, Mp3Step::kDamaged) << "a cut is not damage";
    }
  }
}

}  // namespace
