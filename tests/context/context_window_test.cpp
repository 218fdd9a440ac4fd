// The picture in a window: the layers built the windowed way, the frame put
// on the screen with Blt, the switch both ways with its way back, a new
// client size and the desktop's format.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "catalogue/catalogue.h"
#include "catalogue/display_choice.h"
#include "catalogue/selection.h"
#include "context_fixture.h"

using ::testing::ElementsAre;

namespace {

RECT ClientOnScreen(HWND window) {
  RECT client = {0, 0, 0, 0};
  GetClientRect(window, &client);
  POINT origin = {0, 0};
  ClientToScreen(window, &origin);
  return {origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
}

std::string Text(const RECT& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

// Puts the window's client area at 'place' (screen coordinates).
void PutClient(HWND window, const RECT& place) {
  RECT outer = place;
  AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)),
                     GetMenu(window) != nullptr,
                     static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
  SetWindowPos(window, nullptr, outer.left, outer.top, outer.right - outer.left,
               outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

class ContextWindowTest : public ContextTest {
 protected:
  HRESULT CreateWindowed(const GUID* device = nullptr) {
    context.runFlags |= RUN_WINDOWED;
    return CreateAt(640, 480, 16, device);
  }
  FakeSurface* Target() { return Display().Target(); }
};

TEST_F(ContextWindowTest, WindowBuildsOnTheDesktopAsItIs) {
  ASSERT_EQ(CreateWindowed(), 0);
  ASSERT_TRUE(context.IsReady());
  EXPECT_TRUE(Display().modeSets.empty()) << "a window sets no display mode";
  EXPECT_EQ(Display().cooperativeFlags, static_cast<DWORD>(DDSCL_NORMAL));
  EXPECT_EQ(Display().exclusiveOwner, nullptr);

  FakeSurface* primary = Primary();
  ASSERT_NE(primary, nullptr);
  EXPECT_EQ(primary->Caps() & DDSCAPS_FLIP, 0u) << "a plain primary, no flipping chain";
  ASSERT_NE(Display().Clipper(), nullptr);
  EXPECT_EQ(Display().Clipper()->Window(), window.hwnd());
  EXPECT_EQ(primary->Clipper(), Display().Clipper());

  // The device draws into an off-screen target of the client's size.
  const RECT client = ClientOnScreen(window.hwnd());
  FakeSurface* target = Target();
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(Back(), target);
  EXPECT_EQ(static_cast<LONG>(target->Width()), client.right - client.left);
  EXPECT_EQ(static_cast<LONG>(target->Height()), client.bottom - client.top);
  EXPECT_EQ(target->Bpp(), 32u) << "the desktop's format";
  EXPECT_NE(target->Caps() & DDSCAPS_3DDEVICE, 0u);
  ASSERT_NE(Z(), nullptr);
  EXPECT_TRUE(Carries(target, Z()));
  EXPECT_EQ(Z()->Width(), target->Width());
  ASSERT_NE(Device(), nullptr);
  EXPECT_EQ(Device()->Target(), static_cast<IDirectDrawSurface*>(target));
  EXPECT_EQ(Viewport()->Viewport2().dwWidth, target->Width());
  EXPECT_EQ(Viewport()->Viewport2().dwHeight, target->Height());

  // An ordinary window, first at 640 x 480 client.
  EXPECT_NE(GetWindowLongA(window.hwnd(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(client.right - client.left, WINDOWED_DEFAULT_WIDTH);
  EXPECT_EQ(client.bottom - client.top, WINDOWED_DEFAULT_HEIGHT);
}

TEST_F(ContextWindowTest, RenderTargetLiesInTheMemoryTheDeviceReads) {
  struct Case {
    const char* name;
    const GUID* device;
    DWORD memory;
  };
  const Case cases[] = {{"hardware", &HAL_DEVICE_GUID, DDSCAPS_VIDEOMEMORY},
                        {"software", &RGB_DEVICE_GUID, DDSCAPS_SYSTEMMEMORY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(CreateWindowed(c.device), 0);
    ASSERT_NE(Target(), nullptr);
    EXPECT_EQ(Target()->Caps() & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY), c.memory);
    EXPECT_EQ(Z()->Caps() & (DDSCAPS_VIDEOMEMORY | DDSCAPS_SYSTEMMEMORY), c.memory);
    context.Destroy();
    ExpectNothingHeld();
  }
}

TEST_F(ContextWindowTest, FrameIsOneBltToTheClientAreaOnTheScreen) {
  ASSERT_EQ(CreateWindowed(), 0);
  ASSERT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(FakeJournal::Count("primary", "Flip"), 0);
  ASSERT_EQ(Primary()->Blts().size(), 1u);
  const FakeSurface::BltRecord& blt = Primary()->Blts()[0];
  EXPECT_EQ(Text(blt.destination), Text(ClientOnScreen(window.hwnd())));
  EXPECT_EQ(blt.source, Target());
  EXPECT_EQ(Text(blt.sourceRect), Text(RECT{0, 0, 640, 480}));
  EXPECT_NE(blt.flags & DDBLT_WAIT, 0u);
}

// A Blt that sticks out of the primary draws nothing: the destination is
// cut to the desktop and the source shrunk with it.
TEST_F(ContextWindowTest, BltIsCutToThePrimaryAndTheSourceShrunkInProportion) {
  struct Case {
    const char* name;
    RECT client;         // where the client area is put, screen coordinates
    int blts;            // Blts made
    RECT destination;    // of the one Blt
    RECT source;
  };
  // The desktop is 1024 x 768; the target keeps the client size of the
  // build, 640 x 480.
  const Case cases[] = {
      {"off the left edge by a quarter", {-160, 100, 480, 580}, 1, {0, 100, 480, 580},
       {160, 0, 640, 480}},
      {"off the bottom right", {704, 528, 1344, 1008}, 1, {704, 528, 1024, 768},
       {0, 0, 320, 240}},
      {"wholly off the desktop", {2000, 100, 2640, 580}, 0, {}, {}},
  };
  ASSERT_EQ(CreateWindowed(), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PutClient(window.hwnd(), c.client);
    ASSERT_EQ(Text(ClientOnScreen(window.hwnd())), Text(c.client));
    const size_t before = Primary()->Blts().size();
    ASSERT_EQ(context.RenderFrame(), 0);
    ASSERT_EQ(Primary()->Blts().size(), before + c.blts);
    if (c.blts == 0) continue;
    const FakeSurface::BltRecord& blt = Primary()->Blts().back();
    EXPECT_EQ(Text(blt.destination), Text(c.destination));
    EXPECT_EQ(Text(blt.sourceRect), Text(c.source));
  }
}

TEST_F(ContextWindowTest, MinimizedWindowDrawsNothing) {
  ASSERT_EQ(CreateWindowed(), 0);
  ShowWindow(window.hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window.hwnd()));
  EXPECT_EQ(context.RenderFrame(), 0);
  EXPECT_TRUE(Primary()->Blts().empty());
  ShowWindow(window.hwnd(), SW_RESTORE);
}

TEST_F(ContextWindowTest, LostSurfacesAreRestoredAndTheFrameShown) {
  ASSERT_EQ(CreateWindowed(), 0);
  Display().LoseAllSurfaces();
  ASSERT_EQ(context.RenderFrame(), 0);
  EXPECT_FALSE(Primary()->IsMarkedLost());
  EXPECT_FALSE(Target()->IsMarkedLost());
  EXPECT_EQ(Primary()->Blts().size(), 1u);
}

TEST_F(ContextWindowTest, TeardownGivesBackNoModeAndReleasesNewestFirst) {
  ASSERT_EQ(CreateWindowed(), 0);
  FakeJournal::RecordReleases(true);
  context.Teardown();
  EXPECT_EQ(FakeJournal::Count("ddraw2", "RestoreDisplayMode"), 0);
  EXPECT_THAT(FakeJournal::Releases(),
              ElementsAre("viewport", "device", "zbuffer", "target", "clipper", "primary", "d3d",
                          "ddraw2", "ddraw"));
}

TEST_F(ContextWindowTest, MenusAndDialogsLeaveTheScreenToTheWindow) {
  ASSERT_EQ(CreateWindowed(), 0);
  ASSERT_EQ(context.Pause(true), 0);
  EXPECT_EQ(Display().flipsToGdi, 0);
  ASSERT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(Primary()->Blts().size(), 1u) << "the picture goes on under the menu";
  ASSERT_EQ(context.Pause(false), 0);
}

TEST_F(ContextWindowTest, SwitchesFromFullScreenToAWindowAndBack) {
  ASSERT_EQ(CreateAt(800, 600, 16), 0);
  ASSERT_EQ(ShownMode(), "800x600x16");

  ASSERT_EQ(context.SetWindowed(true), 0);
  EXPECT_TRUE(context.IsWindowed());
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(ShownMode(), "1024x768x32") << "the desktop's own mode";
  EXPECT_EQ(Display().cooperativeFlags, static_cast<DWORD>(DDSCL_NORMAL));
  EXPECT_NE(Target(), nullptr);
  EXPECT_NE(GetWindowLongA(window.hwnd(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(Primary()->Blts().size(), 1u);
  EXPECT_THAT(window.Names(), ElementsAre("DETACH", "ATTACH"));

  // Back at the full-screen mode it had, with the window's own style.
  ASSERT_EQ(context.SetWindowed(false), 0);
  EXPECT_FALSE(context.IsWindowed());
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(ShownMode(), "800x600x16");
  EXPECT_EQ(Display().cooperativeFlags, static_cast<DWORD>(DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE));
  EXPECT_EQ(Target(), nullptr);
  EXPECT_EQ(GetWindowLongA(window.hwnd(), GWL_STYLE) & WS_THICKFRAME, 0);
  EXPECT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(Primary()->Flips(), 1);
  // Asking for the kind it has does nothing.
  FakeJournal::Clear();
  EXPECT_EQ(context.SetWindowed(false), 0);
  EXPECT_TRUE(FakeJournal::Calls().empty());
}

// A switch keeps the DirectDraw object (Wine keeps the memory of every one
// released) and lowers only what differs: back from full screen the chain
// goes before the mode is restored and the normal level set; into full
// screen the window's surfaces go before the exclusive level and the mode.
TEST_F(ContextWindowTest, SwitchKeepsTheDirectDrawObjectAndLowersOnlyTheKind) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(Display().directDraws.size(), 1u);
  const FakeDirectDraw* kept = Display().directDraws.front();
  FakeJournal::Clear();
  FakeJournal::RecordReleases(true);
  ASSERT_EQ(context.SetWindowed(true), 0);
  EXPECT_THAT(FakeJournal::Releases(),
              ElementsAre("viewport", "device", "zbuffer", "backbuffer", "primary"));
  std::vector<std::string> order;
  for (const std::string& call : FakeJournal::Methods()) {
    if (call == "ddraw2.RestoreDisplayMode" || call == "ddraw2.SetCooperativeLevel" ||
        call == "ddraw2.CreateSurface") {
      order.push_back(call);
    }
  }
  EXPECT_THAT(order, ElementsAre("ddraw2.RestoreDisplayMode", "ddraw2.SetCooperativeLevel",
                                 "ddraw2.CreateSurface", "ddraw2.CreateSurface",
                                 "ddraw2.CreateSurface"));
  FakeJournal::Clear();
  ASSERT_EQ(context.SetWindowed(false), 0);
  EXPECT_THAT(FakeJournal::Releases(),
              ElementsAre("viewport", "device", "zbuffer", "target", "clipper", "primary"));
  order.clear();
  for (const std::string& call : FakeJournal::Methods()) {
    if (call == "ddraw2.RestoreDisplayMode" || call == "ddraw2.SetCooperativeLevel" ||
        call == "ddraw2.SetDisplayMode" || call == "ddraw2.CreateSurface") {
      order.push_back(call);
    }
  }
  EXPECT_THAT(order, ElementsAre("ddraw2.SetCooperativeLevel", "ddraw2.SetDisplayMode",
                                 "ddraw2.CreateSurface", "ddraw2.CreateSurface"));
  EXPECT_EQ(FakeJournal::Count("system", "DirectDrawCreate"), 0);
  ASSERT_EQ(Display().directDraws.size(), 1u);
  EXPECT_EQ(Display().directDraws.front(), kept);
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(context.RenderFrame(), 0);
}

TEST_F(ContextWindowTest, WindowComesBackWhereTheUserLeftIt) {
  ASSERT_EQ(CreateWindowed(), 0);
  const RECT place = {100, 80, 500, 380};
  PutClient(window.hwnd(), place);
  ASSERT_EQ(context.SetWindowed(false), 0);
  ASSERT_EQ(context.SetWindowed(true), 0);
  EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(place));
  EXPECT_EQ(Target()->Width(), 400u);
  EXPECT_EQ(Target()->Height(), 300u);
}

TEST_F(ContextWindowTest, FailedSwitchPutsThePreviousKindBack) {
  struct Case {
    const char* name;
    bool startWindowed;
    FakeFailRule failure;
  };
  const Case cases[] = {
      {"to a window, the clipper", false, {"ddraw2", "CreateClipper", INJECTED}},
      {"to a window, the render target", false, {"ddraw2", "CreateSurface", INJECTED, 1}},
      {"to full screen, the mode", true, {"ddraw2", "SetDisplayMode", INJECTED}},
      {"to full screen, the device", true, {"d3d", "CreateDevice", INJECTED}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.startWindowed) context.runFlags |= RUN_WINDOWED;
    ASSERT_EQ(CreateAt(640, 480, 16), 0);
    FakeFailures::Add(c.failure);
    EXPECT_EQ(context.SetWindowed(!c.startWindowed), INJECTED);
    FakeFailures::Reset();
    EXPECT_EQ(context.IsWindowed(), c.startWindowed);
    EXPECT_TRUE(context.IsReady());
    EXPECT_EQ(ShownMode(), c.startWindowed ? "1024x768x32" : "640x480x16");
    EXPECT_EQ(GetWindowLongA(window.hwnd(), GWL_STYLE) & WS_THICKFRAME ? 1 : 0,
              c.startWindowed ? 1 : 0);
    EXPECT_EQ(context.RenderFrame(), 0);
    context.Destroy();
    context.runFlags &= ~RUN_WINDOWED;
    ExpectNothingHeld();
  }
}

// A menu or dialog open across a switch holds the new kind too: full
// screen hands the screen to GDI for it.
TEST_F(ContextWindowTest, PauseHeldAcrossASwitchToFullScreenShowsGdi) {
  ASSERT_EQ(CreateWindowed(), 0);
  ASSERT_EQ(context.Pause(true), 0);
  ASSERT_EQ(context.SetWindowed(false), 0);
  EXPECT_EQ(Display().flipsToGdi, 1);
  EXPECT_EQ(context.Pause(false), 0);
  EXPECT_EQ(context.pauseCount, 0u);
}

TEST_F(ContextWindowTest, TheChoiceIsKeptAfterASwitch) {
  static int kept = 0;
  static bool keptWindowed = false;
  kept = 0;
  context.choiceChanged = [](const D3DContext* c) {
    ++kept;
    keptWindowed = c->IsWindowed();
  };
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.SetWindowed(true), 0);
  EXPECT_EQ(kept, 1);
  EXPECT_TRUE(keptWindowed);
  FakeFailures::Add({"ddraw2", "SetCooperativeLevel", INJECTED});
  EXPECT_EQ(context.SetWindowed(false), INJECTED);
  FakeFailures::Reset();
  EXPECT_EQ(kept, 1) << "a failed switch keeps nothing";
}

// The device must render the desktop's depth; a palettized desktop is
// never drawn into in a window.
TEST_F(ContextWindowTest, DesktopDepthMustBeOneTheDeviceRenders) {
  struct Case {
    DWORD bits;
    const GUID* device;
    HRESULT result;
  };
  const Case cases[] = {{32, &HAL_DEVICE_GUID, 0},
                        {16, &HAL_DEVICE_GUID, 0},
                        {24, &HAL_DEVICE_GUID, APPERR_DESKTOP_FORMAT},
                        {24, &RGB_DEVICE_GUID, 0},
                        {8, &RGB_DEVICE_GUID, APPERR_DESKTOP_FORMAT}};
  for (const Case& c : cases) {
    SCOPED_TRACE("desktop at " + std::to_string(c.bits) + " bits");
    Display().desktopMode = FakeMode(1024, 768, c.bits);
    Display().currentMode = Display().desktopMode;
    EXPECT_EQ(CreateWindowed(c.device), c.result);
    EXPECT_EQ(context.IsReady(), c.result == 0);
    EXPECT_EQ(context.buildStep, c.result == 0 ? BUILD_DONE : BUILD_MODE);
    context.Destroy();
    Display().desktopMode = FakeMode(1024, 768, 32);
    Display().currentMode = Display().desktopMode;
    ExpectNothingHeld();
  }
}

TEST_F(ContextWindowTest, DesktopChangedUnderTheWindowIsBuiltAgainAtItsFormat) {
  ASSERT_EQ(CreateWindowed(), 0);
  Display().desktopMode = FakeMode(800, 600, 16);
  Display().currentMode = Display().desktopMode;
  ASSERT_EQ(context.RebuildWindowed(), 0);
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(Target()->Bpp(), 16u);
  EXPECT_EQ(Primary()->Width(), 800u);

  Display().desktopMode = FakeMode(800, 600, 8);
  Display().currentMode = Display().desktopMode;
  EXPECT_EQ(context.RebuildWindowed(), APPERR_DESKTOP_FORMAT);
  EXPECT_FALSE(context.IsReady());
  context.Destroy();
  Display().desktopMode = FakeMode(1024, 768, 32);
  Display().currentMode = Display().desktopMode;
}

TEST_F(ContextWindowTest, NewClientSizeRebuildsTheTargetOnce) {
  ASSERT_EQ(CreateWindowed(), 0);
  const RECT first = ClientOnScreen(window.hwnd());

  // Moved only: nothing is built again, the place is kept.
  RECT moved = first;
  OffsetRect(&moved, -40, -30);
  PutClient(window.hwnd(), moved);
  ASSERT_EQ(context.WindowMoved(), 0);
  EXPECT_EQ(FakeJournal::Count("ddraw2", "CreateSurface"), 0);
  EXPECT_EQ(Text(context.windowPlace), Text(moved));

  const RECT larger = {moved.left, moved.top, moved.left + 800, moved.top + 500};
  PutClient(window.hwnd(), larger);
  ASSERT_EQ(context.WindowMoved(), 0);
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(Target()->Width(), 800u);
  EXPECT_EQ(Target()->Height(), 500u);
  EXPECT_EQ(Z()->Width(), 800u);
  EXPECT_EQ(Viewport()->Viewport2().dwWidth, 800u);
  EXPECT_EQ(Text(context.viewRect), Text(RECT{0, 0, 800, 500}));
  // The projection follows the client's aspect.
  EXPECT_FLOAT_EQ(Viewport()->Viewport2().dvClipY, 500.0f / 800.0f);
  ASSERT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(Text(Primary()->Blts().back().sourceRect), Text(RECT{0, 0, 800, 500}));
}

TEST_F(ContextWindowTest, FailedResizeGoesBackToTheSizeBefore) {
  ASSERT_EQ(CreateWindowed(), 0);
  const RECT client = ClientOnScreen(window.hwnd());
  PutClient(window.hwnd(), {client.left, client.top, client.left + 300, client.top + 200});
  FakeFailures::Add({"ddraw2", "CreateSurface", INJECTED});
  EXPECT_EQ(context.WindowMoved(), INJECTED);
  FakeFailures::Reset();
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(Target()->Width(), 640u);
  // The picture is stretched onto the smaller client area meanwhile.
  ASSERT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(Text(Primary()->Blts().back().sourceRect), Text(RECT{0, 0, 640, 480}));
}

TEST_F(ContextWindowTest, KeptWindowedChoiceStartsInTheWindowAtItsPlace) {
  DisplayChoice kept = {};
  DriverInfo* driver = catalogue->primaryDriver();
  ASSERT_TRUE(DescribeDisplayChoice(driver, catalogue->Device(HAL_DEVICE_GUID, driver),
                                    catalogue->Mode(800, 600, 16, driver), &kept));
  kept.windowed = true;
  kept.windowLeft = 50;
  kept.windowTop = 60;
  kept.windowWidth = 320;
  kept.windowHeight = 240;
  context.firstChoice = &kept;
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  EXPECT_TRUE(context.IsWindowed());
  EXPECT_TRUE(Display().modeSets.empty());
  EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(RECT{50, 60, 370, 300}));
  EXPECT_EQ(Target()->Width(), 320u);

  // A kept window that cannot be built: the default full-screen start.
  context.Destroy();
  ExpectNothingHeld();
  context.runFlags &= ~RUN_WINDOWED;
  FakeFailures::Add({"ddraw2", "CreateClipper", INJECTED});
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  FakeFailures::Reset();
  EXPECT_FALSE(context.IsWindowed());
  EXPECT_EQ(ShownMode(), "640x480x16");
  context.Destroy();
  context.firstChoice = nullptr;
}

TEST(FitWindowPlace, HoldsTheWindowOnAMonitorAtASizeTheDesktopAllows) {
  MONITORINFO primary = {};
  primary.cbSize = sizeof(primary);
  ASSERT_TRUE(GetMonitorInfoA(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &primary));
  const RECT work = primary.rcWork;
  const LONG desktopWidth = GetSystemMetrics(SM_CXVIRTUALSCREEN);
  const LONG desktopHeight = GetSystemMetrics(SM_CYVIRTUALSCREEN);
  const LONG centreLeft = work.left + (work.right - work.left - 640) / 2;
  const LONG centreTop = work.top + (work.bottom - work.top - 480) / 2;
  struct Case {
    const char* name;
    RECT place;
    RECT fitted;
  };
  const Case cases[] = {
      {"none yet: 640 x 480 centred", {0, 0, 0, 0},
       {centreLeft, centreTop, centreLeft + 640, centreTop + 480}},
      {"no width: 640 x 480 centred", {10, 20, 10, 320},
       {centreLeft, centreTop, centreLeft + 640, centreTop + 480}},
      {"no height: 640 x 480 centred", {10, 20, 410, 20},
       {centreLeft, centreTop, centreLeft + 640, centreTop + 480}},
      {"on the monitor: as it is", {10, 20, 410, 320}, {10, 20, 410, 320}},
      {"too small: the smallest", {10, 20, 30, 40},
       {10, 20, 10 + WINDOWED_MIN_WIDTH, 20 + WINDOWED_MIN_HEIGHT}},
      {"larger than the desktop: the desktop's size", {0, 0, 20000, 15000},
       {0, 0, desktopWidth, desktopHeight}},
      {"off every monitor: centred on the primary", {5000, 5000, 5640, 5480},
       {centreLeft, centreTop, centreLeft + 640, centreTop + 480}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RECT place = c.place;
    FitWindowPlace(&place, nullptr);
    EXPECT_EQ(Text(place), Text(c.fitted));
  }
}

// The Drivers, Devices and Modes dialogs' changes in a window: the picture
// stays in the window, and the Modes pick is the full-screen mode kept for
// later, with no display mode set now.
class ContextWindowChangeTest : public ContextWindowTest {
 protected:
  ContextWindowChangeTest() { secondDriver = true; }
};

// The primary monitor (1024 x 768 at 0,0) and a second one beside it, on
// which the catalogue's second driver draws.
class ContextWindowMonitorsTest : public ContextWindowChangeTest {
 protected:
  void SetUp() override {
    ContextWindowChangeTest::SetUp();
    DriverInfo* driver = catalogue->secondDriver();
    driver->monitor = world->AddMonitor(kSecondArea, "\\\\.\\DISPLAY2");
    driver->monitorRect = kSecondArea;
  }
  static constexpr RECT kSecondArea = {1024, 0, 1824, 600};
};

// A window let go mostly on another monitor takes that monitor's driver,
// whose primary surface covers it, and its picture is drawn there; one
// mostly where it was keeps its driver and builds nothing.
TEST_F(ContextWindowMonitorsTest, AWindowMovedOntoAnotherMonitorTakesItsDriver) {
  struct Step {
    const char* name;
    RECT client;         // where the client area is let go, screen coordinates
    bool second;         // on the second monitor's driver afterwards
    bool changed;        // the driver was changed
    RECT destination;    // of the frame's Blt, on the driver's primary surface
  };
  const Step steps[] = {
      {"mostly still on the primary", {700, 100, 1100, 400}, false, false, {700, 100, 1024, 400}},
      {"mostly on the second", {1000, 100, 1400, 400}, true, true, {0, 100, 376, 400}},
      {"wholly on the second", {1200, 50, 1600, 350}, true, false, {176, 50, 576, 350}},
      {"back mostly on the primary", {650, 100, 1050, 400}, false, true, {650, 100, 1024, 400}},
  };
  static int kept = 0;
  kept = 0;
  context.choiceChanged = [](const D3DContext*) { ++kept; };
  ASSERT_EQ(CreateWindowed(), 0);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    PutClient(window.hwnd(), step.client);
    window.Clear();
    FakeJournal::Clear();
    kept = 0;
    ASSERT_EQ(context.WindowMoved(), 0);
    EXPECT_EQ(context.driverInfo, step.second ? catalogue->secondDriver() : catalogue->primaryDriver());
    EXPECT_EQ(FakeJournal::Count("system", "DirectDrawCreate"), step.changed ? 1 : 0);
    const std::vector<std::string> names = window.Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "DRIVER_CHANGED"), step.changed ? 1 : 0);
    EXPECT_EQ(kept, 1) << "the place, and the driver, are kept once";
    EXPECT_TRUE(context.IsWindowed());
    ASSERT_TRUE(context.IsReady());
    EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(step.client)) << "the window stays put";
    ASSERT_EQ(context.RenderFrame(), 0);
    ASSERT_FALSE(Primary()->Blts().empty());
    EXPECT_EQ(Text(Primary()->Blts().back().destination), Text(step.destination));
  }
}

// A change to the other monitor's driver that fails keeps the driver there
// is, built again, with the window where the user let it go.
TEST_F(ContextWindowMonitorsTest, AFailedChangeOfMonitorKeepsTheDriver) {
  static int kept = 0;
  static RECT keptPlace = {};
  kept = 0;
  context.choiceChanged = [](const D3DContext* c) {
    ++kept;
    keptPlace = c->windowPlace;
  };
  ASSERT_EQ(CreateWindowed(), 0);
  kept = 0;
  DriverInfo* before = context.driverInfo;
  const RECT client = {1100, 100, 1500, 400};
  PutClient(window.hwnd(), client);
  world->Driver(1).createResult = INJECTED;
  EXPECT_EQ(context.WindowMoved(), INJECTED);
  EXPECT_EQ(context.driverInfo, before);
  EXPECT_TRUE(context.IsWindowed());
  EXPECT_TRUE(context.IsReady());
  EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(client));
  EXPECT_EQ(context.RenderFrame(), 0) << "nothing shown there, and no freeze";
  EXPECT_EQ(kept, 1) << "the new place is kept with the driver there is";
  EXPECT_EQ(Text(keptPlace), Text(client));
}

TEST_F(ContextWindowChangeTest, ChangesKeepThePictureInTheWindow) {
  ASSERT_EQ(CreateWindowed(), 0);

  ASSERT_EQ(context.ChangeMode(800, 600, 16), 0);
  EXPECT_TRUE(context.IsWindowed());
  EXPECT_TRUE(context.IsReady());
  EXPECT_TRUE(Display().modeSets.empty()) << "the Modes pick set a mode in a window";
  EXPECT_EQ(context.modeInfo, catalogue->Mode(800, 600, 16));
  EXPECT_EQ(Target()->Width(), 640u) << "the window keeps its size";

  ASSERT_EQ(context.ChangeDevice(&RGB_DEVICE_GUID, nullptr), 0);
  EXPECT_TRUE(context.IsWindowed());
  EXPECT_NE(Target()->Caps() & DDSCAPS_SYSTEMMEMORY, 0u);
  ASSERT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(Primary()->Blts().size(), 1u);

  // The mode picked in the window is the one full screen comes back at.
  ASSERT_EQ(context.SetWindowed(false), 0);
  EXPECT_EQ(ShownMode(), "800x600x16");
  ASSERT_EQ(context.SetWindowed(true), 0);
  Display().modeSets.clear();

  ASSERT_EQ(context.ChangeDriver(&SECOND_DRIVER_GUID, nullptr, nullptr), 0);
  EXPECT_TRUE(context.IsWindowed());
  EXPECT_EQ(context.driverInfo, catalogue->secondDriver());
  EXPECT_EQ(Display().cooperativeFlags, static_cast<DWORD>(DDSCL_NORMAL));
  EXPECT_TRUE(Display().modeSets.empty());
}

// Each windowed step asked for without the layer below it says so, and
// touches nothing.
TEST_F(ContextWindowTest, StepsWithoutTheirLayerBelowRefuse) {
  ASSERT_EQ(CreateWindowed(), 0);
  DeviceInfo* device = context.deviceInfo;
  IDirectDraw2* directDraw2 = context.directDraw2;
  struct Case {
    const char* name;
    bool dropDevice;
    bool dropDirectDraw;
    HRESULT (D3DContext::*step)();
  };
  const Case cases[] = {
      {"desktop format without a device record", true, false, &D3DContext::SetDesktopFormat},
      {"desktop format without DirectDraw", false, true, &D3DContext::SetDesktopFormat},
      {"surfaces without DirectDraw", false, true, &D3DContext::BuildWindowedSurfaces},
      {"normal level without DirectDraw", false, true, &D3DContext::SetNormalLevel},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.dropDevice) context.deviceInfo = nullptr;
    if (c.dropDirectDraw) context.directDraw2 = nullptr;
    FakeJournal::Clear();
    EXPECT_EQ((context.*c.step)(), APPERR_NOT_INITIALIZED);
    EXPECT_TRUE(FakeJournal::Calls().empty());
    context.deviceInfo = device;
    context.directDraw2 = directDraw2;
  }
}

// The desktop changing while the window is minimized: its client area is
// empty, so the layers are built at the size the window had.
TEST_F(ContextWindowTest, MinimizedWindowIsBuiltAgainAtItsOwnSize) {
  ASSERT_EQ(CreateWindowed(), 0);
  PutClient(window.hwnd(), {100, 100, 500, 400});
  ASSERT_EQ(context.WindowMoved(), 0);
  ShowWindow(window.hwnd(), SW_MINIMIZE);
  ASSERT_TRUE(IsIconic(window.hwnd()));
  ASSERT_EQ(context.RebuildWindowed(), 0);
  EXPECT_EQ(Target()->Width(), 400u);
  EXPECT_EQ(Target()->Height(), 300u);
  ShowWindow(window.hwnd(), SW_RESTORE);
  EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(RECT{100, 100, 500, 400}));
}

// A maximized window's rectangle is the monitor's: the place kept for the
// way back from full screen is the one it had before.
TEST_F(ContextWindowTest, MaximizedWindowComesBackAtThePlaceBeforeIt) {
  ASSERT_EQ(CreateWindowed(), 0);
  const RECT place = {120, 90, 520, 390};
  PutClient(window.hwnd(), place);
  ASSERT_EQ(context.WindowMoved(), 0);
  ShowWindow(window.hwnd(), SW_MAXIMIZE);
  ASSERT_TRUE(IsZoomed(window.hwnd()));
  ASSERT_EQ(context.WindowMoved(), 0);
  EXPECT_EQ(Text(context.windowPlace), Text(place)) << "the maximized rectangle was kept";
  ASSERT_EQ(context.SetWindowed(false), 0);
  EXPECT_FALSE(IsZoomed(window.hwnd())) << "full screen kept the maximized state";
  ASSERT_EQ(context.SetWindowed(true), 0);
  EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(place));
}

// The desktop changing under a maximized window: it stays maximized, and
// the picture keeps the maximized size.
TEST_F(ContextWindowTest, MaximizedWindowStaysMaximizedThroughARebuild) {
  ASSERT_EQ(CreateWindowed(), 0);
  ShowWindow(window.hwnd(), SW_MAXIMIZE);
  ASSERT_EQ(context.WindowMoved(), 0);
  const RECT maximized = ClientOnScreen(window.hwnd());
  ASSERT_EQ(context.RebuildWindowed(), 0);
  EXPECT_TRUE(IsZoomed(window.hwnd()));
  EXPECT_EQ(Text(ClientOnScreen(window.hwnd())), Text(maximized));
  EXPECT_EQ(static_cast<LONG>(Target()->Width()), maximized.right - maximized.left);
  ShowWindow(window.hwnd(), SW_RESTORE);
}

// A window moved while nothing is built (between a teardown and the next
// build) builds nothing: the next build takes the new size.
TEST_F(ContextWindowTest, MoveWhileNothingIsBuiltBuildsNothing) {
  ASSERT_EQ(CreateWindowed(), 0);
  context.Teardown();
  const RECT client = ClientOnScreen(window.hwnd());
  PutClient(window.hwnd(), {client.left, client.top, client.left + 300, client.top + 200});
  FakeJournal::Clear();
  EXPECT_EQ(context.WindowMoved(), 0);
  EXPECT_TRUE(FakeJournal::Calls().empty());
  EXPECT_FALSE(context.IsReady());
}
