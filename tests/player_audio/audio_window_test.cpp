/*
 * Follows PCM audio from single samples to the window of signed 8-bit values, two channels of 576
 * frames, that FillAudioWindow writes for a play position. The tests build up in steps: sample
 * conversion, channel layout, position, end of data and looping, then a complete file through
 * ReadWave, and last the built-in signals. Most inputs are ramps, whose value at any frame can be
 * computed from the frame number.
 */
#include <gtest/gtest.h>

#include "demo/audio_window.h"
#include "demo/signals.h"
#include "demo/wav_reader.h"
#include "player_audio/guarded_buffer.h"

namespace {

using Window = unsigned char[2][kWindowSamples];

// Describes the bytes without copying them, so data must outlive the result and must not be a
// temporary. For 16-bit stereo a frame takes 2 * 16 / 8 = 4 bytes, and an incomplete last frame is
// not counted.
PcmAudio Audio(const Bytes& data, int channels, int bits) {
  PcmAudio audio;
  audio.channels = channels;
  audio.sampleRate = 44100;
  audio.bitsPerSample = bits;
  audio.blockAlign = channels * bits / 8;
  audio.data = data.data();
  audio.frameCount = data.size() / audio.blockAlign;
  return audio;
}

// The window stores unsigned bytes that stand for signed values: 0x80 reads as -128.
signed char At(const Window& window, int channel, int i) {
  return static_cast<signed char>(window[channel][i]);
}

TEST(SampleConversion, SixteenBitSamplesBecomeTheirSignedHighByte) {
  struct Case {
    int sample;
    signed char expected;
  };
  // Taking the high byte rounds downwards, not towards zero: -1 is 0xffff and gives -1, and -257
  // is 0xfeff and gives -2. Dividing by 256 would give 0 and -1.
  const Case cases[] = {{0, 0},      {0x00ff, 0},    {0x0100, 1},      {0x7fff, 127},
                        {-1, -1},    {-256, -1},     {-257, -2},       {-32768, -128},
                        {0x1234, 0x12}, {-0x1234, -0x13}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sample);
    Bytes data = Samples16({c.sample});
    EXPECT_EQ(ConvertSample(data.data(), 16), c.expected);
  }
}

TEST(SampleConversion, EightBitSamplesAreRecentred) {
  struct Case {
    unsigned char sample;
    signed char expected;
  };
  // 8-bit samples are unsigned with their rest level at 0x80, so the conversion subtracts 128.
  const Case cases[] = {{0x00, -128}, {0x01, -127}, {0x7f, -1}, {0x80, 0}, {0x81, 1}, {0xff, 127}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.sample));
    EXPECT_EQ(ConvertSample(&c.sample, 8), c.expected);
  }
}

TEST(SampleConversion, MonoFillsBothChannelsAndStereoKeepsThemApart) {
  Bytes mono8 = {0x00, 0xff, 0x80};
  // Left and right alternate: the left channel is 0x7f00, 0x0100, 0 and the right one -32768,
  // -256, 0x4000.
  Bytes stereo16 = Samples16({0x7f00, -32768, 0x0100, -256, 0, 0x4000});
  struct Case {
    const char* name;
    PcmAudio audio;
    signed char left[3], right[3];
  };
  const Case cases[] = {
      {"8-bit mono", Audio(mono8, 1, 8), {-128, 127, 0}, {-128, 127, 0}},
      {"16-bit stereo", Audio(stereo16, 2, 16), {127, 1, 0}, {-128, -1, 64}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Window window;
    // Three frames are far fewer than a window, yet the answer is true, as the position still lies
    // inside the data.
    EXPECT_TRUE(FillAudioWindow(c.audio, 0, window));
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(At(window, 0, i), c.left[i]) << "left " << i;
      EXPECT_EQ(At(window, 1, i), c.right[i]) << "right " << i;
    }
  }
}

// Sample n of a ramp holds the high byte (n % 251) - 125, so every window
// position is recognisable.
Bytes Ramp(int frames) {
  Bytes data;
  for (int n = 0; n < frames; ++n) {
    // Runs from -125 to 125, so either sign times 256 plus 0x55 fits 16 bits; the largest is
    // 32085. The low byte 0x55 must leave no trace in the window.
    int value = (n % 251) - 125;
    Put16(&data, static_cast<uint16_t>(value * 256 + 0x55));   // left
    Put16(&data, static_cast<uint16_t>(-value * 256 + 0x55));  // right
  }
  return data;
}

TEST(SampleConversion, TheWindowHoldsThe576FramesFromThePlayPosition) {
  Bytes data = Ramp(5000);
  PcmAudio audio = Audio(data, 2, 16);
  // The last position ends at frame 3575, well inside the 5000, so neither silence nor the end
  // plays a part here.
  for (uint64_t position : {0ull, 1ull, 577ull, 3000ull}) {
    SCOPED_TRACE(position);
    Window window;
    EXPECT_TRUE(FillAudioWindow(audio, position, window));
    for (int i = 0; i < kWindowSamples; ++i) {
      int n = static_cast<int>(position) + i;
      ASSERT_EQ(At(window, 0, i), (n % 251) - 125) << "left " << i;
      // The right channel's low byte 0x55 under a negated high byte: -v*256 + 0x55.
      ASSERT_EQ(At(window, 1, i), static_cast<signed char>((-((n % 251) - 125) * 256 + 0x55) >> 8))
          << "right " << i;
    }
  }
}

TEST(SampleConversion, PastTheEndOfTheDataComesSilenceThenTheEnd) {
  Bytes data = Ramp(1000);
  PcmAudio audio = Audio(data, 2, 16);
  struct Case {
    uint64_t position;
    bool playing;
    int realFrames;  // frames of the window that come from the data
  };
  // There are 1000 frames. A window from 424 just fits, since 424 + 576 = 1000, and one from 425
  // lacks its last frame. The answer turns false only when no frame is left, at 1000 and beyond.
  const Case cases[] = {{424, true, 576}, {425, true, 575}, {999, true, 1}, {1000, false, 0},
                        {5000, false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.position);
    Window window;
    // Filled with a value other than 0, so the silence has to be written, even when the answer is
    // false.
    std::memset(window, 0x5a, sizeof(window));
    EXPECT_EQ(FillAudioWindow(audio, c.position, window), c.playing);
    for (int i = 0; i < kWindowSamples; ++i) {
      int n = static_cast<int>(c.position) + i;
      signed char expected = i < c.realFrames ? static_cast<signed char>((n % 251) - 125) : 0;
      ASSERT_EQ(At(window, 0, i), expected) << i;
      if (i >= c.realFrames) {
        ASSERT_EQ(At(window, 1, i), 0) << i;
      }
    }
  }
}

TEST(SampleConversion, ALoopingSourceWrapsAround) {
  Bytes data = Ramp(700);
  PcmAudio audio = Audio(data, 2, 16);
  audio.loops = true;
  Window window;
  // Three whole rounds plus 600 frames, so reading starts at frame 600. After 100 frames the data
  // ends, and the other 476 come from the start.
  EXPECT_TRUE(FillAudioWindow(audio, 700 * 3 + 600, window));
  for (int i = 0; i < kWindowSamples; ++i) {
    int n = (600 + i) % 700;
    ASSERT_EQ(At(window, 0, i), (n % 251) - 125) << i;
  }
}

// The whole path from a file: 8-bit stereo through the reader and the window.
TEST(SampleConversion, AnEightBitStereoFileReachesTheWindowRecentred) {
  Bytes samples;
  // 600 frames cover the 586 that a window from position 10 needs. The left channel rises while
  // the right one falls, so swapped channels would show.
  for (int n = 0; n < 600; ++n) {
    samples.push_back(static_cast<unsigned char>(n & 0xff));
    samples.push_back(static_cast<unsigned char>(255 - (n & 0xff)));
  }
  Bytes file = Riff({Chunk("fmt ", FormatBody(1, 2, 8000, 8)), Chunk("data", samples)});
  GuardedBuffer buffer(file);
  PcmAudio audio;
  std::string error;
  ASSERT_TRUE(ReadWave(buffer.data(), buffer.size(), &audio, &error)) << error;
  Window window;
  EXPECT_TRUE(FillAudioWindow(audio, 10, window));
  for (int i = 0; i < kWindowSamples; ++i) {
    int n = 10 + i;
    // Recentring takes 128 from both: frame 10 holds 10 and 245 in the file and becomes -118 and
    // 117.
    ASSERT_EQ(At(window, 0, i), static_cast<signed char>((n & 0xff) - 128)) << i;
    ASSERT_EQ(At(window, 1, i), static_cast<signed char>(127 - (n & 0xff))) << i;
  }
}

// Every built-in signal exists, loops, and (but silence) moves both channels.
TEST(BuiltInSignals, EachLoopsAndAllButSilenceMove) {
  for (const char* name : {"silence", "sine", "sweep", "noise", "square", "music"}) {
    SCOPED_TRACE(name);
    Signal signal;
    ASSERT_TRUE(MakeSignal(name, &signal));
    EXPECT_TRUE(signal.audio.loops);
    EXPECT_EQ(signal.audio.sampleRate, 44100);
    Window window;
    // Start at the opposite ends of the range, so the first sample replaces both.
    int lowest = 127, highest = -128;
    // Steps of a tenth of a second at 44100 Hz. Each window is a short sample of its step, which
    // is enough to find the swing of a signal.
    for (uint64_t position = 0; position < signal.audio.frameCount; position += 4410) {
      ASSERT_TRUE(FillAudioWindow(signal.audio, position, window));
      for (int channel = 0; channel < 2; ++channel) {
        for (int i = 0; i < kWindowSamples; ++i) {
          lowest = std::min<int>(lowest, At(window, channel, i));
          highest = std::max<int>(highest, At(window, channel, i));
        }
      }
    }
    if (std::string(name) == "silence") {
      EXPECT_EQ(lowest, 0);
      EXPECT_EQ(highest, 0);
    } else {
      // The swing must pass 40 on both sides of zero, so a faint or one-sided signal fails.
      EXPECT_LT(lowest, -40);
      EXPECT_GT(highest, 40);
    }
  }
  // A name outside the list is refused, not replaced by some default signal.
  Signal unknown;
  EXPECT_FALSE(MakeSignal("jazz", &unknown));
}

}  // namespace
