/*
 * Checks the vertices that DrawRibbon and DrawCarpet hand the fake device against positions and
 * colours worked out from the waveform bytes. A test fills module_.waveform, draws, and reads the
 * recorded draws or, for the carpet, the globals g_carpetGrid and g_carpetHistory. The ribbon is
 * rebuilt from the current waveform, while the carpet keeps 30 frames in a ring whose next row is
 * g_carpetRow. That ring carries over from test to test, so the carpet tests read the starting row
 * or fill all 30 rows before they judge the older ones.
 */
#include <cmath>
#include <vector>

#include "effects/effects_fixture.h"

namespace {

using RibbonTest = EffectTest;

// Expected results for one waveform byte. The byte is a signed sample, and adding 128 gives the
// value v from 0 to 255; the ribbon's height is 0.05 v - 6.4 and the carpet's v * 0.026666667 -
// 10. Byte 0x00 has v = 128, hence heights 0 and about -6.5867.
struct HeightCase {
  unsigned char byte;
  float ribbonY;
  D3DCOLOR ribbonColor;
  float carpetY;
};

// Silence, the negative extreme and the positive extreme.
const HeightCase kHeights[] = {
    {0x00, 0.0f, 0xff7f7f99, -6.5866666f},
    {0x80, -6.4f, 0xff000099, -10.0f},
    {0x7f, 6.35f, 0xfffefe99, -3.2f},
};

TEST_F(RibbonTest, OneStripOf198Vertices) {
  Fill(0x10, 0x90);
  DrawRibbon(device_);
  const FakeDraw& draw = OnlyDraw();
  EXPECT_EQ(draw.primitiveType, D3DPT_TRIANGLESTRIP);
  EXPECT_EQ(draw.vertexType, D3DVT_LVERTEX);
  EXPECT_EQ(draw.vertexCount, 198u);
  // Direct3D clips: the band runs out of the view (tests/effects/clip_promise_test.cpp).
  EXPECT_EQ(draw.flags, 0u);
  ASSERT_EQ(draw.lVertices.size(), 198u);
  // The last pair drawn is i = 98; the pair of x = 12.25 is never drawn.
  EXPECT_EQ(draw.lVertices[196].x, 12.0f);
  EXPECT_EQ(draw.lVertices[197].x, 12.0f);
  EXPECT_EQ(draw.lVertices[197].z, 5.0f);
}

TEST_F(RibbonTest, UniformWaveforms) {
  for (const HeightCase& front : kHeights) {
    for (const HeightCase& back : kHeights) {
      SCOPED_TRACE(testing::Message() << "bytes " << int(front.byte) << ", " << int(back.byte));
      Fill(front.byte, back.byte);
      // The fake device keeps adding draws until it is cleared, and this loop looks at one draw
      // per round.
      device_->ClearDraws();
      DrawRibbon(device_);
      const std::vector<D3DLVERTEX>& v = OnlyDraw().lVertices;
      ASSERT_EQ(v.size(), 198u);
      for (int i = 0; i < 99; ++i) {
        for (int edge = 0; edge < 2; ++edge) {
          // Even vertices form the edge at z = 0 and follow channel 0; odd ones form the edge at z
          // = 5 and follow channel 1. Unequal bytes in the two channels would reveal a swap.
          const HeightCase& c = edge == 0 ? front : back;
          const D3DLVERTEX& vertex = v[2 * i + edge];
          // Exact comparison works because multiples of 0.25 in this range have no rounding error.
          ASSERT_EQ(vertex.x, 0.25f * i - 12.5f) << "vertex " << 2 * i + edge;
          ASSERT_FLOAT_EQ(vertex.y, c.ribbonY) << "vertex " << 2 * i + edge;
          ASSERT_EQ(vertex.z, edge == 0 ? 0.0f : 5.0f);
          ASSERT_EQ(vertex.dwReserved, 0u);
          ASSERT_EQ(vertex.color, c.ribbonColor) << "vertex " << 2 * i + edge;
          ASSERT_EQ(vertex.specular, 0xff666666u);
          ASSERT_EQ(vertex.tu, 0.0f);
          ASSERT_EQ(vertex.tv, 0.0f);
        }
      }
    }
  }
}

// Red and green are floor(255 v / 256), blue stays 0x99.
TEST_F(RibbonTest, ColourFollowsTheSampleValue) {
  struct Case {
    int value;
    D3DCOLOR color;
  };
  const Case cases[] = {{0, 0xff000099},   {1, 0xff000099},   {2, 0xff010199},   {127, 0xff7e7e99},
                        {128, 0xff7f7f99}, {200, 0xffc7c799}, {254, 0xfffdfd99}, {255, 0xfffefe99}};
  for (const Case& c : cases) {
    // Subtracting 128 turns the value back into the signed byte: 200 becomes 72, and its colour
    // part is 200 * 255 / 256 = 199, or 0xc7.
    Fill(static_cast<unsigned char>(c.value - 128), static_cast<unsigned char>(c.value - 128));
    device_->ClearDraws();
    DrawRibbon(device_);
    const std::vector<D3DLVERTEX>& v = OnlyDraw().lVertices;
    ASSERT_EQ(v.size(), 198u);
    EXPECT_EQ(v[0].color, c.color) << "v " << c.value;
    EXPECT_EQ(v[1].color, c.color) << "v " << c.value;
  }
}

// Every second sample of each channel: the odd samples are all at the
// negative extreme and must not show.
TEST_F(RibbonTest, UsesEverySecondSample) {
  for (int s = 0; s < 576; ++s) {
    // Even sample 2i holds i in channel 0 and 255 - i in channel 1, so each pair has its own
    // height and a shifted or swapped read shows up.
    module_.waveform[0][s] = s % 2 ? 0x80 : static_cast<unsigned char>(s / 2);
    module_.waveform[1][s] = s % 2 ? 0x80 : static_cast<unsigned char>(255 - s / 2);
  }
  DrawRibbon(device_);
  const std::vector<D3DLVERTEX>& v = OnlyDraw().lVertices;
  ASSERT_EQ(v.size(), 198u);
  for (int i = 0; i < 99; ++i) {
    for (int channel = 0; channel < 2; ++channel) {
      const int value = ValueOf(module_.waveform[channel][2 * i]);
      ASSERT_NEAR(v[2 * i + channel].y, 0.05 * value - 6.4, 1e-5) << "pair " << i;
      // The factor 0x10100 copies the level into red and green at once: 0xc7 becomes 0xc7c700.
      ASSERT_EQ(v[2 * i + channel].color, 0xff000099u | (value * 255 / 256) * 0x10100u)
          << "pair " << i;
    }
  }
}

TEST_F(RibbonTest, SameSamplesGiveIdenticalVertices) {
  for (int s = 0; s < 576; ++s) {
    module_.waveform[0][s] = static_cast<unsigned char>(s * 5);
    module_.waveform[1][s] = static_cast<unsigned char>(s * 9 + 2);
  }
  DrawRibbon(device_);
  DrawRibbon(device_);
  ASSERT_EQ(device_->Draws().size(), 2u);
  ASSERT_EQ(device_->Draws()[1].lVertices.size(), 198u);
  // Compared byte for byte, so state left over from the first call would show even in the last
  // bit.
  EXPECT_EQ(std::memcmp(device_->Draws()[0].lVertices.data(), device_->Draws()[1].lVertices.data(),
                        198 * sizeof(D3DLVERTEX)),
            0);
}

// Helpers that draw carpet frames and compare whole grid rows. Frame clears the recorded draws
// first, so afterwards the device holds the draws of that one frame, but the history keeps earlier
// frames.
class CarpetTest : public EffectTest {
 protected:
  // Draws one carpet frame whose channel 0 is the given bytes (channel 1
  // holds a different pattern that must never show).
  void Frame(const std::vector<unsigned char>& samples) {
    // samples must hold at least 576 bytes.
    std::memcpy(module_.waveform[0], samples.data(), 576);
    std::memset(module_.waveform[1], 0x7f, 576);
    device_->ClearDraws();
    DrawCarpet(device_);
  }
  void Frame(unsigned char byte) { Frame(std::vector<unsigned char>(576, byte)); }

  // A frame whose every sample tells the frame apart from the others.
  static unsigned char FrameByte(int frame) { return static_cast<unsigned char>(frame * 37 + 11); }

  static double Height(unsigned char byte) { return ValueOf(byte) * 0.026666667 - 10; }

  // A failed ASSERT here leaves just this helper; the calling test goes on to its next check.
  void ExpectRowHeight(int row, double height) {
    for (int c = 0; c < 74; ++c) {
      ASSERT_NEAR(g_carpetGrid[row][c].y, height, 1e-5) << "row " << row << " column " << c;
    }
  }
};

TEST_F(CarpetTest, ThirtyRowsOf74Vertices) {
  for (D3DPRIMITIVETYPE type : {D3DPT_POINTLIST, D3DPT_LINELIST, D3DPT_LINESTRIP}) {
    // Set before the draw, since the type is a global that DrawCarpet passes on for each row.
    g_carpetPrimitiveType = type;
    Frame(0x20);
    const std::vector<FakeDraw>& draws = device_->Draws();
    ASSERT_EQ(draws.size(), 30u) << "type " << type;
    for (int r = 0; r < 30; ++r) {
      EXPECT_EQ(draws[r].primitiveType, type) << "row " << r;
      EXPECT_EQ(draws[r].vertexType, D3DVT_LVERTEX);
      EXPECT_EQ(draws[r].vertexCount, 74u);
      EXPECT_EQ(draws[r].flags, 0u);
      ASSERT_EQ(draws[r].lVertices.size(), 74u);
      // Row 0 first: each call draws its own grid row.
      EXPECT_EQ(std::memcmp(draws[r].lVertices.data(), g_carpetGrid[r], sizeof(g_carpetGrid[r])), 0)
          << "row " << r;
    }
  }
}

TEST_F(CarpetTest, GridLayout) {
  Frame(0x00);
  for (int r = 0; r < 30; ++r) {
    // Integer division drops the half: row 1 gets 17 / 2 = 8 and row 29 gets 493 / 2 = 246, the
    // 0x08 and 0xf6 checked below.
    const DWORD blue = 17 * r / 2;
    for (int c = 0; c < 74; ++c) {
      const D3DLVERTEX& vertex = g_carpetGrid[r][c];
      ASSERT_NEAR(vertex.x, 0.5243243 * c - 19.4, 1e-5) << "row " << r << " column " << c;
      // Depth falls by one per row, from 26 at the back row 0 to -3 at the front row 29.
      ASSERT_EQ(vertex.z, 26.0f - r);
      ASSERT_EQ(vertex.dwReserved, 0u);
      ASSERT_EQ(vertex.color, 0xff003300u | blue) << "row " << r;
      ASSERT_EQ(vertex.specular, 0xffccccccu);
      ASSERT_EQ(vertex.tu, 0.0f);
      ASSERT_EQ(vertex.tv, 0.0f);
    }
  }
  EXPECT_FLOAT_EQ(g_carpetGrid[0][0].x, -19.4f);
  EXPECT_FLOAT_EQ(g_carpetGrid[0][73].x, 18.875673f);
  EXPECT_EQ(g_carpetGrid[29][0].color, 0xff0033f6u);
  EXPECT_EQ(g_carpetGrid[1][0].color, 0xff003308u);
}

TEST_F(CarpetTest, UniformHistories) {
  for (const HeightCase& c : kHeights) {
    // Thirty frames replace the whole ring, so no row still shows an earlier byte.
    for (int frame = 0; frame < 30; ++frame) Frame(c.byte);
    for (int r = 0; r < 30; ++r) {
      for (int column = 0; column < 74; ++column) {
        ASSERT_FLOAT_EQ(g_carpetGrid[r][column].y, c.carpetY)
            << "byte " << int(c.byte) << " row " << r << " column " << column;
      }
    }
  }
}

// The newest frame is the front row (29), the one 29 frames old the back
// row (0); after 30 frames the ring is back where it started and the next
// frame overwrites the oldest row.
TEST_F(CarpetTest, HistoryRingWrapsAfterThirtyFrames) {
  const int start = g_carpetRow;
  for (int frame = 0; frame < 30; ++frame) {
    EXPECT_EQ(g_carpetRow, (start + frame) % 30);
    // The multiplier 37 in FrameByte is odd, so frames 0 to 30 all get different bytes and a row
    // in the wrong place cannot pass.
    Frame(FrameByte(frame));
    ExpectRowHeight(29, Height(FrameByte(frame)));
    // Frame 0 is skipped because row 28 then still shows a frame drawn before this test.
    if (frame > 0) ExpectRowHeight(28, Height(FrameByte(frame - 1)));
  }
  EXPECT_EQ(g_carpetRow, start);
  for (int r = 0; r < 30; ++r) ExpectRowHeight(r, Height(FrameByte(r)));

  Frame(FrameByte(30));
  EXPECT_EQ(g_carpetRow, (start + 1) % 30);
  // Frame 30 has taken the ring row that frame 0 used; both ends are checked to see that the full
  // row was replaced.
  EXPECT_EQ(g_carpetHistory[start][0], FrameByte(30));
  EXPECT_EQ(g_carpetHistory[start][575], FrameByte(30));
  // Each picture row has moved on by one frame: row 0 now shows frame 1 and row 29 shows frame 30.
  for (int r = 0; r < 30; ++r) ExpectRowHeight(r, Height(FrameByte(r + 1)));
}

// Only channel 0 is stored, all 576 raw bytes of it, in the row the frame
// writes.
TEST_F(CarpetTest, StoresChannelZeroInTheNextRow) {
  std::vector<unsigned char> samples(576);
  for (int s = 0; s < 576; ++s) samples[s] = static_cast<unsigned char>(s * 3 + 1);
  // Read before the draw, because Frame moves g_carpetRow on to the next row.
  const int row = g_carpetRow;
  Frame(samples);
  EXPECT_EQ(std::memcmp(g_carpetHistory[row], samples.data(), 576), 0);
}

// Each column takes sample floor(576 c / 74): 0, 7, 15, ..., 560, 568.
TEST_F(CarpetTest, ColumnsResampleTheWaveform) {
  std::vector<unsigned char> samples(576);
  // The bytes wrap after 255, but neighbouring samples still differ, so a column that reads one
  // sample too early or late fails.
  for (int s = 0; s < 576; ++s) samples[s] = static_cast<unsigned char>(s);
  Frame(samples);
  for (int c = 0; c < 74; ++c) {
    const int s = 576 * c / 74;
    ASSERT_NEAR(g_carpetGrid[29][c].y, Height(samples[s]), 1e-5) << "column " << c;
  }
  // Fixed pairs check the formula itself: column 5 gives 2880 / 74 = 38 and column 73 gives 42048
  // / 74 = 568, both rounded down.
  const int expectedSamples[][2] = {{0, 0}, {1, 7}, {2, 15}, {5, 38}, {72, 560}, {73, 568}};
  for (const auto& [column, sample] : expectedSamples) {
    EXPECT_NEAR(g_carpetGrid[29][column].y, Height(static_cast<unsigned char>(sample)), 1e-5)
        << "column " << column;
  }
}

TEST_F(CarpetTest, NoModuleDrawsNothingAndKeepsTheHistory) {
  Frame(0x42);
  const int row = g_carpetRow;
  // A copy is needed because a stray write by DrawCarpet would change the global it is compared
  // with.
  std::vector<unsigned char> history(&g_carpetHistory[0][0], &g_carpetHistory[0][0] + 30 * 576);
  // Without a module there is no waveform, so DrawCarpet must neither store a row nor advance the
  // ring.
  g_currentModule = nullptr;
  device_->ClearDraws();
  DrawCarpet(device_);
  EXPECT_TRUE(device_->Draws().empty());
  EXPECT_EQ(g_carpetRow, row);
  EXPECT_EQ(std::memcmp(history.data(), g_carpetHistory, history.size()), 0);
}

TEST_F(CarpetTest, SameHistoryGivesIdenticalGrid) {
  for (int frame = 0; frame < 30; ++frame) Frame(0x55);
  std::vector<D3DLVERTEX> first(&g_carpetGrid[0][0], &g_carpetGrid[0][0] + 30 * 74);
  // This frame starts from another ring row, yet the 30 stored rows are equal, so the grid may
  // depend on their content but not on where the ring stands.
  Frame(0x55);
  EXPECT_EQ(std::memcmp(first.data(), g_carpetGrid, sizeof(g_carpetGrid)), 0);
}

}  // namespace

namespace {

// Every test here puts the type back, so what a test sees is the value at load.
TEST(CarpetState, RowsAreLineStripsUntilAKeyChangesThem) {
  EXPECT_EQ(g_carpetPrimitiveType, D3DPT_LINESTRIP);
}

}  // namespace
