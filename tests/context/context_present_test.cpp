/*
 * Drives a context on fake DirectDraw objects through drawing, surface recovery and pausing, and
 * compares the returned codes with the calls that FakeJournal recorded. Failures are scripted with
 * FakeFailures before the step under test, and the journal is cleared just before it so that setup
 * calls are not counted. The table-driven tests keep one context for all their rows, so each row
 * puts back the state that the row before it left. The palette tests follow the 256 rendering
 * colours as a pause swaps them for GDI's and a resume or activation returns them; the last
 * fixture repeats this through a real window procedure.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "catalogue/selection.h"
#include "context_fixture.h"
#include "support/result_code.h"
#include "ui/plugin_window.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

// RenderFrame gives up after this many passes (renders and restore
// attempts together) on a surface that stays busy or lost.
constexpr int PASS_LIMIT = 100;

// One row of the RenderFrame table. The last number of a rule is how many calls fail: "busy twice"
// gives 2 and so needs 3 flips, a rule without it fails once, and -1 never runs out.
struct RenderCase {
  const char* name;
  std::vector<FakeFailRule> rules;
  // The first Flip then fails, the primary is restored and the frame is drawn again: 2 renders, 2
  // flips, 1 restore.
  bool primaryLost;
  std::vector<HRESULT> sceneResults;  // Render's results, in order; then 0
  // False leaves the context without a scene, where a pass is a flip alone and no render is
  // counted.
  bool withScene;
  HRESULT result;
  // These differ when Render fails, since such a pass ends before its flip: "scene busy" takes 2
  // renders but 1 flip.
  int renders, flips;
  std::vector<std::string> restored;  // surfaces restored, in order
};

}  // namespace

// A busy result repeats the pass, a lost one leads to a restore attempt first, and other failures
// are returned at once. Renders and restores share the limit of 100: when each flip finds the
// surface lost again, they alternate, 50 of each; when the restore itself stays lost, 1 render is
// followed by 99 restores. At the limit the last busy or lost code is returned.
TEST_F(ContextTest, RenderFrameRepeatsBusyPassesAndRestoresLostSurfaces) {
  const std::vector<RenderCase> cases = {
      {"one clean pass", {}, false, {}, true, DD_OK, 1, 1, {}},
      {"no scene: each pass only flips",
       {{"primary", "Flip", DDERR_WASSTILLDRAWING}},
       false,
       {},
       false,
       DD_OK,
       0,
       2,
       {}},
      {"still drawing once",
       {{"primary", "Flip", DDERR_WASSTILLDRAWING}},
       false,
       {},
       true,
       DD_OK,
       2,
       2,
       {}},
      {"busy twice",
       {{"primary", "Flip", DDERR_SURFACEBUSY, 0, 2}},
       false,
       {},
       true,
       DD_OK,
       3,
       3,
       {}},
      {"scene busy", {}, false, {DDERR_SURFACEBUSY}, true, DD_OK, 2, 1, {}},
      {"lost primary", {}, true, {}, true, DD_OK, 2, 2, {"primary"}},
      {"scene reports loss, nothing to restore",
       {},
       false,
       {DDERR_SURFACELOST},
       true,
       DD_OK,
       2,
       1,
       {}},
      {"restore stays lost twice",
       {{"primary", "Restore", DDERR_SURFACELOST, 0, 2}},
       true,
       {},
       true,
       DD_OK,
       2,
       2,
       {"primary", "primary", "primary"}},
      {"restore fails otherwise",
       {{"primary", "Restore", DDERR_WRONGMODE}},
       true,
       {},
       true,
       DDERR_WRONGMODE,
       1,
       1,
       {"primary"}},
      {"flip fails otherwise",
       {{"primary", "Flip", DDERR_INVALIDPARAMS}},
       false,
       {},
       true,
       DDERR_INVALIDPARAMS,
       1,
       1,
       {}},
      {"scene fails otherwise",
       {},
       false,
       {D3DERR_SCENE_NOT_IN_SCENE},
       true,
       D3DERR_SCENE_NOT_IN_SCENE,
       1,
       0,
       {}},
      {"busy for ever",
       {{"primary", "Flip", DDERR_WASSTILLDRAWING, 0, -1}},
       false,
       {},
       true,
       DDERR_WASSTILLDRAWING,
       PASS_LIMIT,
       PASS_LIMIT,
       {}},
      {"lost for ever, each restore succeeds",
       {{"primary", "Flip", DDERR_SURFACELOST, 0, -1},
        {"primary", "IsLost", DDERR_SURFACELOST, 0, -1}},
       false,
       {},
       true,
       DDERR_SURFACELOST,
       PASS_LIMIT / 2,
       PASS_LIMIT / 2,
       std::vector<std::string>(PASS_LIMIT / 2, "primary")},
      {"restore lost for ever",
       {{"primary", "Restore", DDERR_SURFACELOST, 0, -1}},
       true,
       {},
       true,
       DDERR_SURFACELOST,
       1,
       1,
       std::vector<std::string>(PASS_LIMIT - 1, "primary")},
  };
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  for (const RenderCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the scene of the previous row, which a row without a scene would otherwise still draw.
    context.scene = nullptr;
    if (c.withScene) context.AttachScene(&scene);
    // Attaching a scene records calls of its own, so the list is emptied after it.
    scene.calls.clear();
    size_t next = 0;
    // Hands out one scripted result for each Render, then 0. With a single DDERR_SURFACEBUSY the
    // first pass fails and the second one reaches the flip.
    scene.onRender = [&] { return next < c.sceneResults.size() ? c.sceneResults[next++] : 0; };
    // Set for false as well: a row whose Restore fails ends with the primary still lost.
    Primary()->MarkLost(c.primaryLost);
    // Rules that never run out would otherwise carry over into the following rows.
    FakeFailures::Reset();
    for (const FakeFailRule& rule : c.rules) FakeFailures::Add(rule);
    FakeJournal::Clear();

    HRESULT hr = context.RenderFrame();
    EXPECT_EQ(hr, c.result) << "expected 0x" << std::hex << c.result << ", got 0x" << hr;
    EXPECT_EQ(scene.Count("Render"), c.renders);
    EXPECT_EQ(FakeJournal::Count("primary", "Flip"), c.flips);
    std::vector<std::string> restored;
    // Restores of every surface are gathered, so one of a surface the row does not name fails the
    // comparison too.
    for (const FakeCall& call : FakeJournal::Calls()) {
      if (call.method == "Restore") restored.push_back(call.name);
    }
    EXPECT_THAT(restored, ElementsAreArray(c.restored));
    // Repeated flips are checked like the first: each must name the back buffer and carry the same
    // flags.
    for (const std::string& flip : CallsOf("Flip")) {
      EXPECT_EQ(flip, "primary target=backbuffer flags=0x1");
    }
  }
}

// The two states answer differently: a paused context reports success without drawing, so a frame
// loop can go on calling, while one that is not ready reports APPERR_NOT_INITIALIZED.
TEST_F(ContextTest, RenderFrameDrawsNothingWhilePausedOrNotReady) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  context.AttachScene(&scene);
  scene.calls.clear();
  context.Pause(true);
  FakeJournal::Clear();
  EXPECT_EQ(context.RenderFrame(), 0);
  EXPECT_EQ(scene.Count("Render"), 0);
  EXPECT_EQ(FakeJournal::Count("primary", "Flip"), 0);
  // The pause must end first, since a paused RenderFrame returns 0 and would hide the error
  // expected below.
  context.Pause(false);

  // Losing the viewport alone is enough to make the context not ready, although its surfaces were
  // built.
  context.FreeViewport();
  EXPECT_HR(context.RenderFrame(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.RestoreSurfaces(), APPERR_NOT_INITIALIZED);
  // Recognisable values show that a failed GetViewRect leaves the caller's rectangle as it was.
  RECT untouched = {1, 2, 3, 4};
  EXPECT_HR(context.GetViewRect(&untouched), APPERR_NOT_INITIALIZED);
  EXPECT_EQ(untouched.left, 1);
  EXPECT_EQ(untouched.bottom, 4);
  EXPECT_EQ(scene.Count("Render"), 0);
  EXPECT_EQ(FakeJournal::Count("primary", "Flip"), 0);
}

// The rectangle starts at 0,0 and its right and bottom equal the mode's width and height. It is
// filled with 9s beforehand so that a zero the call did not write would show. A null pointer is
// refused even when the context is ready.
TEST_F(ContextTest, GetViewRectGivesTheModesRectangle) {
  ASSERT_EQ(CreateAt(800, 600, 16), 0);
  RECT rect = {9, 9, 9, 9};
  ASSERT_EQ(context.GetViewRect(&rect), 0);
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 0);
  EXPECT_EQ(rect.right, 800);
  EXPECT_EQ(rect.bottom, 600);
  EXPECT_HR(context.GetViewRect(nullptr), APPERR_INVALIDPARAMS);
}

namespace {

// One row of the RestoreSurfaces table: what is lost, what fails, and how far the restore gets.
struct RestoreCase {
  const char* name;
  bool primaryLost, zLost, backLost;
  std::string failing;  // surface whose Restore fails, or empty
  HRESULT sceneResult;
  std::vector<std::string> restored;
  HRESULT result;
  // False where a surface fails to restore, because the scene's objects are then not restored.
  bool sceneAsked;
};

}  // namespace

// The order is primary, z-buffer, back buffer, and surfaces that are not lost are skipped. The
// first failure ends the work: with all three lost and the z-buffer failing, the back buffer is
// not tried and the scene is not called. With no failure the scene is asked to restore its objects
// even if nothing was lost, and its result becomes the method's result.
TEST_F(ContextTest, RestoreSurfacesRestoresLostOnesPrimaryFirst) {
  const std::vector<RestoreCase> cases = {
      {"all lost", true, true, true, "", 0, {"primary", "zbuffer", "backbuffer"}, 0, true},
      {"only the back buffer", false, false, true, "", 0, {"backbuffer"}, 0, true},
      {"none lost", false, false, false, "", 0, {}, 0, true},
      {"z-buffer fails", true, true, true, "zbuffer", 0, {"primary", "zbuffer"}, INJECTED, false},
      {"scene fails",
       false,
       false,
       false,
       "",
       D3DERR_MATERIAL_CREATE_FAILED,
       {},
       D3DERR_MATERIAL_CREATE_FAILED,
       true},
  };
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  // The z-buffer rows need one to mark as lost.
  ASSERT_NE(context.zBuffer, nullptr);
  context.AttachScene(&scene);
  for (const RestoreCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All three marks are rewritten for each row, because the z-buffer failure leaves two surfaces
    // lost.
    Primary()->MarkLost(c.primaryLost);
    Z()->MarkLost(c.zLost);
    Back()->MarkLost(c.backLost);
    FakeFailures::Reset();
    if (!c.failing.empty()) FakeFailures::Add({c.failing, "Restore", INJECTED});
    scene.calls.clear();
    scene.onRestore = [&] { return c.sceneResult; };
    FakeJournal::Clear();

    EXPECT_EQ(context.RestoreSurfaces(), c.result);
    std::vector<std::string> restored;
    for (const FakeCall& call : FakeJournal::Calls()) {
      if (call.method == "Restore") restored.push_back(call.name);
    }
    EXPECT_THAT(restored, ElementsAreArray(c.restored));
    EXPECT_EQ(scene.Count("RestoreObjects"), c.sceneAsked ? 1 : 0);
    EXPECT_TRUE(CallsOf("SetPalette").empty());
  }
}

// Only the first pause and the last resume touch the palette and the screen; those nested between
// them change the count alone, here from 1 to 2 and back. The 8-bit mode is what gives the context
// a palette.
TEST_F(ContextTest, PauseHandsTheScreenToGdiOnceAndBackOnTheLastResume) {
  ASSERT_EQ(CreateAt(640, 480, 8, &RGB_DEVICE_GUID), 0);
  // The rendering colours as the device may have changed them.
  std::vector<PALETTEENTRY> rendering = Palette()->Entries();
  // Makes these colours differ from both the ones the context started with and GDI's, so the
  // comparisons can tell which set is in the palette.
  for (PALETTEENTRY& e : rendering) e.peRed = 0x42;
  ASSERT_EQ(context.palette->SetEntries(0, 0, 256, rendering.data()), 0);
  FakeJournal::Clear();
  auto paletteEquals = [&](const PALETTEENTRY* expected) {
    return std::memcmp(Palette()->Entries().data(), expected, 256 * sizeof(PALETTEENTRY)) == 0;
  };

  ASSERT_EQ(context.Pause(true), 0);
  EXPECT_EQ(context.pauseCount, 1u);
  // The order matters: the rendering colours are read before GDI's overwrite them, or there would
  // be nothing to give back on the resume.
  EXPECT_THAT(FakeJournal::Methods(),
              ElementsAre("palette.GetEntries", "palette.SetEntries", "ddraw2.FlipToGDISurface"));
  EXPECT_THAT(CallsOf("GetEntries"), ElementsAre("palette flags=0x0 base=0 count=256"));
  EXPECT_TRUE(paletteEquals(context.systemEntries));
  EXPECT_EQ(std::memcmp(context.renderEntries, rendering.data(), 256 * sizeof(PALETTEENTRY)), 0);

  FakeJournal::Clear();
  ASSERT_EQ(context.Pause(true), 0);
  ASSERT_EQ(context.Pause(false), 0);
  EXPECT_EQ(context.pauseCount, 1u);
  EXPECT_TRUE(FakeJournal::Calls().empty());

  ASSERT_EQ(context.Pause(false), 0);
  EXPECT_EQ(context.pauseCount, 0u);
  // The resume only writes the saved colours.
  EXPECT_THAT(CallsOf("SetEntries"), ElementsAre("palette flags=0x0 base=0 count=256"));
  EXPECT_TRUE(paletteEquals(rendering.data()));

  FakeJournal::Clear();
  // A resume without a pause is refused and the count stays at 0 instead of going below it.
  EXPECT_HR(context.Pause(false), APPERR_GENERIC);
  EXPECT_EQ(context.pauseCount, 0u);
  EXPECT_TRUE(FakeJournal::Calls().empty());
}

// Without a palette there are no colours to save or return, so the resume makes no DirectDraw call
// at all. Comparing the whole journal straight after CreateAt relies on CreateAt leaving it empty.
TEST_F(ContextTest, PauseWithoutPaletteOnlyFlipsToGdi) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  ASSERT_EQ(context.Pause(true), 0);
  EXPECT_THAT(FakeJournal::Methods(), ElementsAre("ddraw2.FlipToGDISurface"));
  FakeJournal::Clear();
  ASSERT_EQ(context.Pause(false), 0);
  EXPECT_TRUE(FakeJournal::Calls().empty());
  EXPECT_EQ(context.pauseCount, 0u);
}

// The caller pairs each pause with a resume whatever the pause returned, so the failed one must
// still raise the count; otherwise the resume would be refused with APPERR_GENERIC.
TEST_F(ContextTest, AFailedHandOverToGdiStillCountsThePause) {
  ASSERT_EQ(CreateAt(640, 480, 8, &RGB_DEVICE_GUID), 0);
  FakeFailures::Add({"ddraw2", "FlipToGDISurface", INJECTED});
  EXPECT_HR(context.Pause(true), INJECTED);
  EXPECT_EQ(context.pauseCount, 1u);
  EXPECT_EQ(context.Pause(false), 0);
  EXPECT_EQ(context.pauseCount, 0u);
}

// The first pause invalidates the client area as well as the frame, so that
// WM_PAINT puts the Wait screen where the last frame was.
TEST_F(ContextTest, TheFirstPauseInvalidatesTheWholeClientArea) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  // Paints left from creating the window are dispatched first, so that the update region found
  // later comes from the pause.
  MessageWindow::Pump();
  RECT update = {};
  ASSERT_FALSE(GetUpdateRect(window.hwnd(), &update, FALSE)) << "a paint was pending already";

  ASSERT_EQ(context.Pause(true), 0);
  RECT client = {};
  ASSERT_TRUE(GetClientRect(window.hwnd(), &client));
  ASSERT_TRUE(GetUpdateRect(window.hwnd(), &update, FALSE)) << "nothing left to paint";
  EXPECT_TRUE(EqualRect(&update, &client))
      << "expected the client area, got " << update.left << "," << update.top << "," << update.right
      << "," << update.bottom;
  MSG paint;
  // PM_NOREMOVE only looks at the message; the paint itself is not run here.
  EXPECT_TRUE(PeekMessageA(&paint, window.hwnd(), WM_PAINT, WM_PAINT, PM_NOREMOVE))
      << "no WM_PAINT for the Wait screen";
  EXPECT_EQ(context.Pause(false), 0);
}

// A last resume whose palette hand-back fails: the pause ends all the same
// (a count left raised would keep the Wait screen up for good), the failure
// is returned, and the hand-back stays owed until it succeeds.
class PaletteHandBackTest : public ContextTest {
 protected:
  // Leaves each test with the pause count at 0, GDI's colours in the palette and the rendering
  // colours still owed.
  void SetUp() override {
    ContextTest::SetUp();
    // Window() is virtual so that a derived fixture can supply another window; it must exist by
    // the time this runs.
    ASSERT_EQ(context.Create(Window(), 640, 480, 8, &RGB_DEVICE_GUID, true), 0);
    FakeJournal::Clear();
    // The rendering colours as the device may have changed them.
    rendering = Palette()->Entries();
    for (PALETTEENTRY& e : rendering) e.peRed = 0x42;
    ASSERT_EQ(context.palette->SetEntries(0, 0, 256, rendering.data()), 0);
    ASSERT_EQ(context.Pause(true), 0);
    // Added after the pause, whose own SetEntries has to succeed. The rule fails one call, which
    // the resume uses up, so the next attempt to give the colours back works.
    FakeFailures::Add({"palette", "SetEntries", INJECTED});
    ASSERT_HR(context.Pause(false), INJECTED);
    FakeJournal::Clear();
  }
  // The window the context is built on.
  virtual HWND Window() { return window.hwnd(); }
  bool ShowsRenderingColours() { return PaletteEquals(rendering.data()); }
  bool ShowsGdiColours() { return PaletteEquals(context.systemEntries); }
  bool PaletteEquals(const PALETTEENTRY* expected) {
    return std::memcmp(Palette()->Entries().data(), expected, 256 * sizeof(PALETTEENTRY)) == 0;
  }
  // The colours owed to the palette, kept as the expected value.
  std::vector<PALETTEENTRY> rendering;
};

// The failed resume has already ended the pause, so a further resume is refused and ResetPalette
// is what retries the hand-back.
TEST_F(PaletteHandBackTest, ThePauseEndsAndTheNextActivationGivesThePaletteBack) {
  EXPECT_EQ(context.pauseCount, 0u);
  EXPECT_TRUE(ShowsGdiColours());
  EXPECT_HR(context.Pause(false), APPERR_GENERIC) << "no pause is left to end";

  // Activation, as the window handles it: RestoreSurfaces, then ResetPalette.
  EXPECT_EQ(context.RestoreSurfaces(), 0);
  EXPECT_EQ(context.ResetPalette(), 0);
  EXPECT_TRUE(ShowsRenderingColours());
  EXPECT_THAT(CallsOf("SetEntries"), ElementsAre("palette flags=0x0 base=0 count=256"));

  // Given back once: a later activation only sets the palette again.
  FakeJournal::Clear();
  // With nothing owed any more, ResetPalette must not write the entries again, which would undo
  // colours changed since.
  EXPECT_EQ(context.ResetPalette(), 0);
  EXPECT_THAT(FakeJournal::Methods(), ElementsAre("primary.SetPalette"));
}

// The rule fails one SetEntries: the first ResetPalette returns its error and keeps the debt, the
// second pays it.
TEST_F(PaletteHandBackTest, AnActivationThatFailsAgainKeepsItOwed) {
  FakeFailures::Add({"palette", "SetEntries", INJECTED});
  EXPECT_HR(context.ResetPalette(), INJECTED);
  EXPECT_TRUE(ShowsGdiColours());
  EXPECT_EQ(context.ResetPalette(), 0);
  EXPECT_TRUE(ShowsRenderingColours());
}

// A new pause before the next activation finds GDI's colours in place: it
// keeps the rendering ones it still owes, an activation meanwhile leaves
// the screen to GDI, and its resume gives them back.
TEST_F(PaletteHandBackTest, ANewPauseKeepsTheColoursStillOwed) {
  ASSERT_EQ(context.Pause(true), 0);
  // Reading the palette now would save GDI's colours over the rendering ones that are still owed.
  EXPECT_EQ(FakeJournal::Count("palette", "GetEntries"), 0);
  // Success here does not mean the colours were returned: while paused, the debt waits for the
  // resume.
  EXPECT_EQ(context.ResetPalette(), 0);
  EXPECT_TRUE(ShowsGdiColours());
  ASSERT_EQ(context.Pause(false), 0);
  EXPECT_TRUE(ShowsRenderingColours());
}

// The same hand-back, through the plug-in window: the context is built on
// a window of the plug-in's own procedure, and the application's
// activation reaches that procedure as the system sends it.
class ActivationPaletteTest : public PaletteHandBackTest {
 protected:
  // The window is made before the base SetUp, which builds the context on it through Window().
  void SetUp() override {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = PluginWndProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = kClass;
    RegisterClassA(&windowClass);
    pluginWindow = CreateWindowExA(0, kClass, "palette window", WS_POPUP, 0, 0, 640, 480, nullptr,
                                   nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(pluginWindow, nullptr);
    PaletteHandBackTest::SetUp();
  }
  // Undoes SetUp in reverse: the context goes while its window still exists, and the class can be
  // unregistered only once the window is destroyed.
  void TearDown() override {
    PaletteHandBackTest::TearDown();
    DestroyWindow(pluginWindow);
    MSG quit;
    // Takes out a WM_QUIT that destroying the window may have posted, so that it does not reach a
    // later test on the same thread.
    PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
    UnregisterClassA(kClass, GetModuleHandleA(nullptr));
  }
  HWND Window() override { return pluginWindow; }
  static constexpr char kClass[] = "ZarnPaletteWindow";
  HWND pluginWindow = nullptr;
};

TEST_F(ActivationPaletteTest, ActivatingTheWindowGivesTheRenderingPaletteBack) {
  // Checks that the procedure knows the context; otherwise the activation below could not reach
  // the palette.
  ASSERT_EQ(SendMessageA(pluginWindow, WM_D3D_IS_READY, 0, 0), 1) << "the window has no context";
  ASSERT_TRUE(ShowsGdiColours());
  SendMessageA(pluginWindow, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_TRUE(ShowsRenderingColours()) << "activation left GDI's colours in the palette";
  EXPECT_EQ(FakeJournal::Count("primary", "SetPalette"), 1) << "the palette was not set again";

  // Another application may have set its own palette meanwhile: every
  // activation puts the rendering one on the primary again.
  FakeJournal::Clear();
  // Deactivating and activating again must give exactly one SetPalette for the pair, although no
  // colours are owed now.
  SendMessageA(pluginWindow, WM_ACTIVATEAPP, FALSE, 0);
  SendMessageA(pluginWindow, WM_ACTIVATEAPP, TRUE, 0);
  EXPECT_EQ(FakeJournal::Count("primary", "SetPalette"), 1);
  EXPECT_TRUE(ShowsRenderingColours());
}

// With nothing owed, a reset attaches the palette to the primary and makes no other call, and a
// failure of that call is returned. In a 16-bit mode, which has no palette, it succeeds without
// calling anything.
TEST_F(ContextTest, ResetPaletteSetsThePaletteOnThePrimaryOnly) {
  ASSERT_EQ(CreateAt(640, 480, 8, &RGB_DEVICE_GUID), 0);
  EXPECT_EQ(context.ResetPalette(), 0);
  EXPECT_THAT(FakeJournal::Methods(), ElementsAre("primary.SetPalette"));
  FakeFailures::Add({"primary", "SetPalette", INJECTED});
  EXPECT_HR(context.ResetPalette(), INJECTED);

  // The 8-bit build is taken down before a fresh context overwrites its fields, so the second half
  // starts with no palette left over.
  context.Destroy();
  context = D3DContext();
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  EXPECT_EQ(context.ResetPalette(), 0);
  EXPECT_TRUE(FakeJournal::Calls().empty());
}
