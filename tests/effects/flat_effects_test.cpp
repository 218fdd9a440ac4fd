/*
 * These tests check the vertices that DrawOscilloscope and DrawColorCircle hand to a recording
 * device. Each test fills the module's two 576-byte channels, calls the effect, and reads the
 * recorded draw or the effect's static vertex array. Both effects emit 1152 vertices with the
 * channels interleaved, so sample j of a channel is vertex 2 * j + channel. Expected positions
 * derive from ValueOf, which maps a byte to 0..255. The waveform has to be filled before the draw,
 * and OnlyDraw needs exactly one draw since the last clear.
 */
#include <cmath>
#include <vector>

#include "effects/effects_fixture.h"

namespace {

using OscilloscopeTest = EffectTest;
using ColorCircleTest = EffectTest;

// One byte per channel, repeated over all its samples, with the results worked out by hand. Byte
// 0x7f is signed 127, value 255: height 22 + 1.7 * 255 = 455.5 and radius 255. Byte 0x80 is signed
// -128, value 0: height 22 and radius 0.
struct UniformCase {
  unsigned char channel0, channel1;
  float oscY0, oscY1;      // the oscilloscope's height per channel
  float radius0, radius1;  // the colour circle's radius per channel
};

// Silence, the negative and the positive extreme, and the two channels apart.
const UniformCase kUniformCases[] = {
    {0x00, 0x00, 239.6f, 239.6f, 128, 128},
    {0x80, 0x80, 22.0f, 22.0f, 0, 0},
    {0x7f, 0x7f, 455.5f, 455.5f, 255, 255},
    {0x80, 0x7f, 22.0f, 455.5f, 0, 255},
};

TEST_F(OscilloscopeTest, OneLineStripOfItsOwnVertices) {
  Fill(0x12, 0xee);
  DrawOscilloscope(device_);
  const FakeDraw& draw = OnlyDraw();
  EXPECT_EQ(draw.primitiveType, D3DPT_LINESTRIP);
  EXPECT_EQ(draw.vertexType, D3DVT_TLVERTEX);
  EXPECT_EQ(draw.vertexCount, 1152u);
  EXPECT_EQ(draw.flags, 0u);
  // This stops the test before memcmp, which reads sizeof(g_oscVertices) bytes and would run past
  // a shorter recording.
  ASSERT_EQ(draw.tlVertices.size(), 1152u);
  EXPECT_EQ(std::memcmp(draw.tlVertices.data(), g_oscVertices, sizeof(g_oscVertices)), 0);
}

TEST_F(OscilloscopeTest, UniformWaveforms) {
  for (const UniformCase& c : kUniformCases) {
    SCOPED_TRACE(testing::Message() << "bytes " << int(c.channel0) << ", " << int(c.channel1));
    Fill(c.channel0, c.channel1);
    // The loop draws once per case on the same device, so without this the second case would find
    // two draws and OnlyDraw would fail.
    device_->ClearDraws();
    DrawOscilloscope(device_);
    const std::vector<D3DTLVERTEX>& v = OnlyDraw().tlVertices;
    ASSERT_EQ(v.size(), 1152u);
    // Columns run from x = 32 to 607, one per sample, and both channels share a column. The
    // channels have different colours, so swapped channels show up even where their heights are
    // equal.
    for (int j = 0; j < 576; ++j) {
      for (int channel = 0; channel < 2; ++channel) {
        const D3DTLVERTEX& vertex = v[2 * j + channel];
        ASSERT_EQ(vertex.sx, 32.0f + j) << "vertex " << 2 * j + channel;
        ASSERT_FLOAT_EQ(vertex.sy, channel == 0 ? c.oscY0 : c.oscY1)
            << "vertex " << 2 * j + channel;
        ASSERT_EQ(vertex.sz, 0.0f);
        ASSERT_EQ(vertex.rhw, 1.0f);
        ASSERT_EQ(vertex.color, channel == 0 ? 0xffff9999u : 0xff6699e5u);
        ASSERT_EQ(vertex.specular, 0xff666666u);
        ASSERT_EQ(vertex.tu, 0.0f);
        ASSERT_EQ(vertex.tv, 0.0f);
      }
    }
  }
}

// Sample j of each channel sets the height of column 32 + j: every byte
// value occurs, in both channels, at different positions.
TEST_F(OscilloscopeTest, EachSampleSetsItsOwnColumn) {
  // Both sequences wrap at 256. In channel 0, sample 300 holds byte 44; in channel 1, sample 86
  // holds 255 - 258 = -3, stored as 253. The factor 3 is odd, so 256 consecutive samples still run
  // through every byte value.
  for (int j = 0; j < 576; ++j) {
    module_.waveform[0][j] = static_cast<unsigned char>(j);
    module_.waveform[1][j] = static_cast<unsigned char>(255 - j * 3);
  }
  DrawOscilloscope(device_);
  const std::vector<D3DTLVERTEX>& v = OnlyDraw().tlVertices;
  ASSERT_EQ(v.size(), 1152u);
  for (int j = 0; j < 576; ++j) {
    for (int channel = 0; channel < 2; ++channel) {
      // For j = 0 the bytes are 0 and 255, values 128 and 127, so the heights are 239.6 and 237.9.
      // The tolerance covers float rounding, whose step is about 3e-5 at the largest heights.
      const double expected = 22 + 1.7 * ValueOf(module_.waveform[channel][j]);
      ASSERT_NEAR(v[2 * j + channel].sy, expected, 1e-4)
          << "channel " << channel << " sample " << j;
    }
  }
}

TEST_F(OscilloscopeTest, SameSamplesGiveIdenticalVertices) {
  for (int j = 0; j < 576; ++j) {
    module_.waveform[0][j] = static_cast<unsigned char>(j * 7);
    module_.waveform[1][j] = static_cast<unsigned char>(j * 13 + 5);
  }
  DrawOscilloscope(device_);
  // The second draw writes to the same static array, so the first result has to be copied out
  // before it. A height that built on the previous frame would make the two differ.
  std::vector<D3DTLVERTEX> first(g_oscVertices, g_oscVertices + 1152);
  DrawOscilloscope(device_);
  ASSERT_EQ(device_->Draws().size(), 2u);
  EXPECT_EQ(std::memcmp(first.data(), g_oscVertices, sizeof(g_oscVertices)), 0);
  // This compares what the device received in each call, apart from what the static array holds
  // afterwards.
  EXPECT_EQ(std::memcmp(device_->Draws()[0].tlVertices.data(),
                        device_->Draws()[1].tlVertices.data(), sizeof(g_oscVertices)),
            0);
}

TEST_F(ColorCircleTest, OneLineStripOfItsOwnVertices) {
  Fill(0x33, 0xc4);
  DrawColorCircle(device_);
  const FakeDraw& draw = OnlyDraw();
  EXPECT_EQ(draw.primitiveType, D3DPT_LINESTRIP);
  EXPECT_EQ(draw.vertexType, D3DVT_TLVERTEX);
  EXPECT_EQ(draw.vertexCount, 1152u);
  EXPECT_EQ(draw.flags, 0u);
  ASSERT_EQ(draw.tlVertices.size(), 1152u);
  EXPECT_EQ(std::memcmp(draw.tlVertices.data(), g_circleVertices, sizeof(g_circleVertices)), 0);
}

TEST_F(ColorCircleTest, AngleTables) {
  // The tables are read only after a draw, because no earlier test may be relied on to have filled
  // them.
  Fill(0, 0);
  DrawColorCircle(device_);
  EXPECT_EQ(g_cosTable[0], 1.0f);
  EXPECT_EQ(g_sinTable[0], 0.0f);
  // One step is 2 pi / 576 = 0.010908 rad.
  EXPECT_NEAR(g_sinTable[1], 0.010908, 1e-6);
  EXPECT_NEAR(g_cosTable[1], std::cos(0.0109083078), 1e-7);
  // A quarter turn: the cosine of half the float pi, which is not zero.
  EXPECT_FLOAT_EQ(g_cosTable[144], -4.371139e-8f);
  EXPECT_EQ(g_sinTable[144], 1.0f);
  EXPECT_NEAR(g_cosTable[288], -1.0, 1e-7);
  EXPECT_NEAR(g_sinTable[432], -1.0, 1e-7);
  // Entry j is the angle j / 576 of a full turn, so the last entry, 575, stops one step short of
  // the start. The constant is pi rounded to float, written out as a double, so the expected
  // values carry the same small offset as the quarter-turn cosine above.
  for (int j = 0; j < 576; ++j) {
    const double angle = 2 * 3.14159274101257324 * j / 576;
    ASSERT_NEAR(g_cosTable[j], std::cos(angle), 1e-7) << "entry " << j;
    ASSERT_NEAR(g_sinTable[j], std::sin(angle), 1e-7) << "entry " << j;
  }
}

TEST_F(ColorCircleTest, UniformWaveformsAreCirclesAboutTheCentre) {
  // With byte 0x80 the radius is 0 and that channel's vertices all fall on the centre (320, 240).
  // The last case gives one channel radius 0 and the other 255, so a radius taken from the wrong
  // channel shows.
  for (const UniformCase& c : kUniformCases) {
    SCOPED_TRACE(testing::Message() << "bytes " << int(c.channel0) << ", " << int(c.channel1));
    Fill(c.channel0, c.channel1);
    device_->ClearDraws();
    DrawColorCircle(device_);
    const std::vector<D3DTLVERTEX>& v = OnlyDraw().tlVertices;
    ASSERT_EQ(v.size(), 1152u);
    for (int j = 0; j < 576; ++j) {
      for (int channel = 0; channel < 2; ++channel) {
        const D3DTLVERTEX& vertex = v[2 * j + channel];
        const double radius = channel == 0 ? c.radius0 : c.radius1;
        ASSERT_NEAR(vertex.sx, 320 + radius * g_cosTable[j], 1e-4) << "vertex " << 2 * j + channel;
        ASSERT_NEAR(vertex.sy, 240 + radius * g_sinTable[j], 1e-4) << "vertex " << 2 * j + channel;
        // The distance from the centre is checked without reading the tables, so a wrong table
        // entry cannot cancel itself out. The tolerance is wider because errors of both
        // coordinates add up here.
        ASSERT_NEAR(std::hypot(vertex.sx - 320.0, vertex.sy - 240.0), radius, 1e-3);
        ASSERT_EQ(vertex.sz, 0.0f);
        ASSERT_EQ(vertex.rhw, 1.0f);
        ASSERT_EQ(vertex.color, channel == 0 ? 0xffff9919u : 0xff664cffu);
        ASSERT_EQ(vertex.specular, 0xff666666u);
        ASSERT_EQ(vertex.tu, 0.0f);
        ASSERT_EQ(vertex.tv, 0.0f);
      }
    }
  }
}

// The curve starts at the right and, with y growing downwards, runs
// clockwise: a quarter of the samples in, it is straight below the centre.
TEST_F(ColorCircleTest, StartsAtTheRightAndRunsClockwise) {
  // Channel 0 gets radius 128 and channel 1 radius 255, so sample 0 lies at x = 448 and x = 575.
  Fill(0, 0x7f);
  DrawColorCircle(device_);
  const std::vector<D3DTLVERTEX>& v = OnlyDraw().tlVertices;
  ASSERT_EQ(v.size(), 1152u);
  EXPECT_EQ(v[0].sx, 448.0f);
  EXPECT_EQ(v[0].sy, 240.0f);
  EXPECT_EQ(v[1].sx, 575.0f);
  // Near rather than equal, because the table's cosine at entry 144 is not exactly zero. The sine
  // there is exactly 1, so y can be compared exactly: 240 + 128 = 368 and 240 + 255 = 495.
  EXPECT_NEAR(v[2 * 144].sx, 320.0f, 1e-4);
  EXPECT_EQ(v[2 * 144].sy, 368.0f);
  EXPECT_EQ(v[2 * 144 + 1].sy, 495.0f);
  EXPECT_NEAR(v[2 * 288].sx, 192.0f, 1e-4);
  EXPECT_NEAR(v[2 * 432].sy, 112.0f, 1e-4);
}

TEST_F(ColorCircleTest, SameSamplesGiveIdenticalVertices) {
  for (int j = 0; j < 576; ++j) {
    module_.waveform[0][j] = static_cast<unsigned char>(j * 11);
    module_.waveform[1][j] = static_cast<unsigned char>(j * 3 + 1);
  }
  DrawColorCircle(device_);
  // The copy is taken before the second draw overwrites the static array.
  std::vector<D3DTLVERTEX> first(g_circleVertices, g_circleVertices + 1152);
  DrawColorCircle(device_);
  ASSERT_EQ(device_->Draws().size(), 2u);
  EXPECT_EQ(std::memcmp(first.data(), g_circleVertices, sizeof(g_circleVertices)), 0);
  // Each vertex takes the sample of its own index and channel.
  for (int j = 0; j < 576; ++j) {
    // For j = 0 the bytes are 0 and 1, so the radii are 128 and 129 and the vertices lie at x =
    // 448 and x = 449.
    for (int channel = 0; channel < 2; ++channel) {
      const double r = ValueOf(module_.waveform[channel][j]);
      ASSERT_NEAR(g_circleVertices[2 * j + channel].sx, 320 + r * g_cosTable[j], 1e-4);
      ASSERT_NEAR(g_circleVertices[2 * j + channel].sy, 240 + r * g_sinTable[j], 1e-4);
    }
  }
}

}  // namespace
