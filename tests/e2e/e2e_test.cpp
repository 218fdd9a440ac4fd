#include <gtest/gtest.h>
#include <ddraw.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "e2e_fixture.h"
#include "fakes/frame_geometry.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

TEST_F(EndToEnd, LibraryListsFourModules) {
  VisHeader* header = dll_->header();
  EXPECT_EQ(header->interfaceVersion, 0x101);
  const char* names[] = {"Nice Oscilloscope", "3D Ribbon", "Color Circle", "3D Carpet"};
  for (int i = 0; i < 4; ++i) {
    VisModule* module = header->moduleAt(i);
    ASSERT_NE(module, nullptr) << i;
    EXPECT_STREQ(module->moduleDescription, names[i]);
  }
  EXPECT_EQ(header->moduleAt(4), nullptr);
}

// Silence: one horizontal line at y = 239.6 from x = 32 to 607.
TEST_F(EndToEnd, OscilloscopeDrawsSilenceAsOneLine) {
  Image image;
  RenderAndRead(0, 0, 0, &image);
  int onLine = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (!image.At(x, y)) continue;
      bool onTheLine = y >= 238 && y <= 241 && x >= 31 && x <= 608;
      EXPECT_TRUE(onTheLine) << "lit pixel off the line at (" << x << ", " << y << ")";
      if (!onTheLine) return;
      ++onLine;
    }
  }
  for (int x = 33; x <= 606; ++x) {
    EXPECT_TRUE(image.At(x, 239) || image.At(x, 240)) << "gap in the line at x = " << x;
    if (!(image.At(x, 239) || image.At(x, 240))) break;
  }
  EXPECT_GE(onLine, 570);
}

// Channel 0 at the lowest sample (y = 22) and channel 1 at the highest
// (y = 455.5): vertical strokes between the two at every sample.
TEST_F(EndToEnd, OscilloscopeDrawsFullScaleChannelsAsStrokes) {
  Image image;
  RenderAndRead(0, -128, 127, &image);
  int strokes = 0;
  for (int x = 32; x <= 607; ++x) {
    bool top = image.At(x, 22) || image.At(x, 23);
    bool middle = image.At(x, 240);
    bool bottom = image.At(x, 454) || image.At(x, 455);
    if (top && middle && bottom) ++strokes;
  }
  EXPECT_GE(strokes, 500) << "columns with a full stroke";
  for (int y : {15, 465}) {
    for (int x = 0; x < image.width; ++x) {
      EXPECT_FALSE(image.At(x, y)) << "lit beyond the strokes at (" << x << ", " << y << ")";
      if (image.At(x, y)) break;
    }
  }
}

// A closed polar curve of radius v about (320, 240): 128 for silence, 255
// (cut by the top and bottom of the frame) for the loudest samples.
TEST_F(EndToEnd, ColorCircleDrawsARingOfTheSampleRadius) {
  struct Case {
    signed char sample;
    double radius;
  };
  for (const Case& c : {Case{0, 128.0}, Case{127, 255.0}}) {
    SCOPED_TRACE(c.radius);
    Image image;
    RenderAndRead(2, c.sample, c.sample, &image);
    bool angles[72] = {};
    int off = 0;
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        if (!image.At(x, y)) continue;
        double dx = x + 0.5 - 320.0, dy = y + 0.5 - 240.0;
        double r = std::sqrt(dx * dx + dy * dy);
        if (std::fabs(r - c.radius) > 2.5) {
          ++off;
          continue;
        }
        int bin = static_cast<int>((std::atan2(dy, dx) + kPi) / (2.0 * kPi) * 72.0) % 72;
        angles[bin] = true;
      }
    }
    EXPECT_EQ(off, 0) << "pixels off the ring";
    int covered = 0;
    for (bool a : angles) covered += a;
    // Radius 255 leaves the frame above and below: about a third of the
    // angles stay visible.
    EXPECT_GE(covered, c.radius < 200.0 ? 72 : 20);
  }
}

// The flat band of silence, y = 0 from z = 0 to 5 and x = -12.5 to 12,
// seen from (0, 9, -9).
TEST_F(EndToEnd, RibbonCoversItsProjectedBand) {
  Image image;
  RenderAndRead(1, 0, 0, &image);
  const FramePoint band[4] = {Project(9, -12.5, 0, 5), Project(9, 12.0, 0, 5),
                              Project(9, 12.0, 0, 0), Project(9, -12.5, 0, 0)};
  int outside = 0, insideLit = 0, insideAll = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      double px = x + 0.5, py = y + 0.5;
      if (image.At(x, y) && !Inside(band, px, py, 1.5)) ++outside;
      if (Inside(band, px, py, -2.0)) {
        ++insideAll;
        insideLit += image.At(x, y);
      }
    }
  }
  EXPECT_EQ(outside, 0) << "lit pixels outside the band";
  ASSERT_GT(insideAll, 10000);
  EXPECT_GE(insideLit, insideAll * 99 / 100) << "band not covered";
}

// Silence keeps all 30 rows of the carpet flat at y = -6.5866666, from
// z = 26 (back) to z = -3 (front), seen from (0, 10, -10).
TEST_F(EndToEnd, CarpetDrawsItsRowsWhereTheyProject) {
  Image image;
  RenderAndRead(3, 0, 0, &image);
  const double height = -6.5866666;
  const FramePoint grid[4] = {Project(10, -19.4, height, 26), Project(10, 18.875673, height, 26),
                              Project(10, 18.875673, height, -3), Project(10, -19.4, height, -3)};
  int outside = 0;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      if (image.At(x, y) && !Inside(grid, x + 0.5, y + 0.5, 1.5)) ++outside;
    }
  }
  EXPECT_EQ(outside, 0) << "lit pixels outside the carpet";
  for (int row = 0; row < 30; ++row) {
    FramePoint centre = Project(10, 0.0, height, 26 - row);
    int y = static_cast<int>(centre.y);
    bool found = false;
    for (int dy = -1; dy <= 1 && !found; ++dy) {
      for (int x = 300; x <= 340 && !found; ++x) found = image.At(x, y + dy);
    }
    EXPECT_TRUE(found) << "row " << row << " missing near y = " << centre.y;
  }
}

// The keys 1 and 3 of the plug-in window switch the carpet's rows between
// points and line strips while it runs.
TEST_F(EndToEnd, CarpetKeysSwitchBetweenPointsAndLines) {
  PlayerRun run(*dll_, 3);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 40, &window));

  struct Step {
    WPARAM key;
    int minLit, maxLit;
  };
  // 30 rows of 74 vertices: at most 2220 points; lines fill whole rows.
  const Step steps[] = {{'1', 500, 2220}, {'3', 8000, 640 * 480}};
  for (const Step& step : steps) {
    SCOPED_TRACE(static_cast<char>(step.key));
    PostMessageA(window, WM_KEYDOWN, step.key, 0);
    int frames = run.frames();
    // Two frames after the key: the back buffer holds one drawn with it.
    ASSERT_TRUE(run.WaitFrames(frames + 3));
    Image image;
    std::string error = "not run";
    ASSERT_TRUE(run.OnPlayerThread([&] { error = ReadBackBuffer(&image); }));
    ASSERT_EQ(error, "");
    EXPECT_GE(image.Count(), step.minLit);
    EXPECT_LE(image.Count(), step.maxLit);
  }
  run.RequestStop();
  ASSERT_TRUE(run.WaitFinished());
}

// Escape ends the plug-in from its own window: the window goes, the
// player's loop sees WM_QUIT and calls quit, which finds nothing left.
TEST_F(EndToEnd, EscapeEndsThePluginAndOtherKeysReachThePlayer) {
  PlayerRun run(*dll_, 0);
  HWND window = nullptr;
  ASSERT_NO_FATAL_FAILURE(StartDrawing(run, 20, &window));
  // The full-screen window sits exactly on the 640 x 480 mode.
  RECT rect = {};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 640);
  EXPECT_EQ(rect.bottom, 480);

  int keysBefore = run.hostKeys();
  PostMessageA(window, WM_KEYDOWN, 'A', 0x001E0001);
  ASSERT_TRUE(run.OnPlayerThread([] {}));
  ASSERT_TRUE(run.OnPlayerThread([] {}));  // one more pass: the forwarded key is handled
  EXPECT_EQ(run.hostKeys(), keysBefore + 1) << "key not passed on to the player";

  PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
  ASSERT_TRUE(run.WaitFinished()) << "the player's loop did not end";
  EXPECT_TRUE(run.endedByQuitMessage());
  EXPECT_TRUE(run.quitCalled());
  EXPECT_FALSE(IsWindow(window));
}

TEST_F(EndToEnd, SecondInitWhileRunningFailsAndInitAfterQuitWorks) {
  {
    PlayerRun first(*dll_, 0);
    first.Start();
    int init = -1;
    ASSERT_TRUE(first.WaitInit(&init));
    ASSERT_EQ(init, 0);
    ASSERT_TRUE(first.WaitFrames(20));

    PlayerRun second(*dll_, 1);
    second.Start();
    int secondInit = 0;
    ASSERT_TRUE(second.WaitInit(&secondInit));
    EXPECT_NE(secondInit, 0) << "a second instance started";
    ASSERT_TRUE(second.WaitFinished());
    EXPECT_FALSE(second.quitCalled());

    // The first keeps running.
    int frames = first.frames();
    ASSERT_TRUE(first.WaitFrames(frames + 10));
    EXPECT_NE(PluginWindow(), nullptr);
    first.RequestStop();
    ASSERT_TRUE(first.WaitFinished());
  }
  ASSERT_EQ(PluginWindow(), nullptr);

  PlayerRun again(*dll_, 2);
  again.Start();
  int init = -1;
  ASSERT_TRUE(again.WaitInit(&init));
  EXPECT_EQ(init, 0) << "init after quit failed";
  EXPECT_TRUE(again.WaitFrames(20));
  again.RequestStop();
  ASSERT_TRUE(again.WaitFinished());
}

}  // namespace
