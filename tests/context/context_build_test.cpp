/*
 * Checks how a D3DContext is built from nothing on fake DirectDraw and Direct3D objects: display
 * mode, palette, z-buffer, device and viewport. Most tests run a table of cases through Create,
 * then compare the context's fields with the state of the fakes and with the calls recorded in
 * FakeJournal. Context, window, journal and injected failures are shared through the fixture, so a
 * loop has to renew whatever its next case depends on. Where Destroy is followed by a look at
 * FakeLive, no fake object may be left over.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "catalogue/selection.h"
#include "context_fixture.h"
#include "support/result_code.h"

using ::testing::ElementsAreArray;

namespace {

// One request and what should come of it. The lists refused and attempts work together: a refused
// mode must be followed by the next fallback, and the first accepted one ends the list.
struct ModeFallbackCase {
  const char* name;
  ModeSize request;
  const GUID* device;
  std::vector<FakeDriverConfig::ModeKey> refused;
  std::vector<std::string> attempts;  // SetDisplayMode arguments, in order
  HRESULT result;
  ModeSize shown;  // the mode set at the end (viewRect), when the result is a success
};

// Builds a line as the journal records it: Attempt("640x480x8") gives "ddraw2 640x480x8 refresh=0
// flags=0x0". Only the standard VGA case passes other flags.
std::string Attempt(const char* mode, const char* flags = "0x0") {
  return std::string("ddraw2 ") + mode + " refresh=0 flags=" + flags;
}

}  // namespace

// The request comes first, then 640x480 at the same depth, then 640x480x16, and a step equal to
// one already tried is skipped. So 1024x768x8 can lead to three attempts, 800x600x16 to two and
// 640x480x16 to just one.
TEST_F(ContextTest, DisplayModeFallsBackTo640x480ThenTo16Bits) {
  const std::vector<ModeFallbackCase> cases = {
      {"1024x768x8 all refused",
       {1024, 768, 8},
       &RGB_DEVICE_GUID,
       {{1024, 768, 8}, {640, 480, 8}, {640, 480, 16}},
       {Attempt("1024x768x8"), Attempt("640x480x8"), Attempt("640x480x16")},
       DDERR_INVALIDMODE,
       {}},
      {"1024x768x8 lands on 640x480x16",
       {1024, 768, 8},
       &RGB_DEVICE_GUID,
       {{1024, 768, 8}, {640, 480, 8}},
       {Attempt("1024x768x8"), Attempt("640x480x8"), Attempt("640x480x16")},
       DD_OK,
       {640, 480, 16}},
      {"800x600x16 tries 640x480x16 only",
       {800, 600, 16},
       nullptr,
       {{800, 600, 16}},
       {Attempt("800x600x16"), Attempt("640x480x16")},
       DD_OK,
       {640, 480, 16}},
      {"640x480x16 tries nothing more",
       {640, 480, 16},
       nullptr,
       {{640, 480, 16}},
       {Attempt("640x480x16")},
       DDERR_INVALIDMODE,
       {}},
      {"640x480x8 tries 640x480x16 only",
       {640, 480, 8},
       &RGB_DEVICE_GUID,
       {{640, 480, 8}},
       {Attempt("640x480x8"), Attempt("640x480x16")},
       DD_OK,
       {640, 480, 16}},
      {"320x200x8 is the standard VGA mode",
       {320, 200, 8},
       &RGB_DEVICE_GUID,
       {},
       {Attempt("320x200x8", "0x1")},
       DD_OK,
       {320, 200, 8}},
      {"320x200x8 falls back without the VGA flag",
       {320, 200, 8},
       &RGB_DEVICE_GUID,
       {{320, 200, 8}},
       {Attempt("320x200x8", "0x1"), Attempt("640x480x8")},
       DD_OK,
       {640, 480, 8}},
      {"320x200x16 is not the VGA mode",
       {320, 200, 16},
       nullptr,
       {{320, 200, 16}},
       {Attempt("320x200x16"), Attempt("640x480x16")},
       DD_OK,
       {640, 480, 16}},
  };
  for (const ModeFallbackCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The standard list is replaced so that the modes requested in the table, the two 320x200 ones
    // included, have a catalogue record; the checks on modeInfo look them up there.
    UseCatalogue({{320, 200, 8},
                  {320, 200, 16},
                  {640, 480, 8},
                  {640, 480, 16},
                  {800, 600, 16},
                  {1024, 768, 8}},
                 StandardDevices());
    // Starts from a default context, so no field or ready flag of the case before can make this
    // one pass.
    context = D3DContext();
    PrimaryDriver().refusedModes = c.refused;
    PrimaryDriver().refusedModeResult = DDERR_INVALIDMODE;
    // Journal and window are emptied right before Create, because the comparisons below expect
    // complete lists and not just a matching part.
    FakeJournal::Clear();
    window.Clear();

    EXPECT_EQ(context.Create(window.hwnd(), c.request.width, c.request.height, c.request.bits,
                             c.device, true),
              c.result);
    EXPECT_THAT(CallsOf("SetDisplayMode"), ElementsAreArray(c.attempts));
    // After a success the record, the view rectangle and the mode shown by the display must all
    // name the mode that was really set, which can be a fallback and not the request.
    if (SUCCEEDED(c.result)) {
      EXPECT_EQ(context.readyFlags, READY_ALL);
      EXPECT_EQ(context.viewRect.right, static_cast<LONG>(c.shown.width));
      EXPECT_EQ(context.viewRect.bottom, static_cast<LONG>(c.shown.height));
      EXPECT_EQ(context.modeInfo, catalogue->Mode(c.shown.width, c.shown.height, c.shown.bits));
      EXPECT_EQ(ShownMode(), std::to_string(c.shown.width) + "x" + std::to_string(c.shown.height) +
                                 "x" + std::to_string(c.shown.bits));
      EXPECT_EQ(window.Names(), std::vector<std::string>{"ATTACH"});
    } else {
      EXPECT_EQ(context.readyFlags, 0u);
      // The record asked for stays, not a fallback that was never set.
      EXPECT_EQ(context.modeInfo,
                catalogue->Mode(c.request.width, c.request.height, c.request.bits));
      // A failed Create still sends DETACH, and no ATTACH may come before it.
      EXPECT_EQ(window.Names(), std::vector<std::string>{"DETACH"});
    }
    context.Destroy();
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}

namespace {

// screenEntries is the number of colours the screen reports for its system palette; 0 stands for a
// true-colour screen, which has none to give.
struct PaletteCase {
  const char* name;
  DWORD bits;
  int screenEntries;
  DWORD caps;
  DWORD entries;
  std::vector<DWORD> readOnly;  // entries flagged D3DPAL_READONLY; all others PC_RESERVED
};

// Both ends are included, so Range(0, 9) has ten values.
std::vector<DWORD> Range(DWORD from, DWORD to) {
  std::vector<DWORD> out;
  for (DWORD i = from; i <= to; ++i) out.push_back(i);
  return out;
}

// The ten entries at either end of a 256-colour palette, which Windows keeps for its static
// colours. The 236 entries from 10 to 245 remain changeable.
std::vector<DWORD> EightBitReadOnly() {
  std::vector<DWORD> out = Range(0, 9);
  for (DWORD i : Range(246, 255)) out.push_back(i);
  return out;
}

}  // namespace

// The flags depend only on the depth asked for, while the colours depend on how many entries the
// screen reports. That is why the same depth appears with different screens.
TEST_F(ContextTest, PaletteEntriesAreFlaggedByPixelFormat) {
  const std::vector<PaletteCase> cases = {
      {"8 bits", 8, 256, DDPCAPS_8BIT, 256, EightBitReadOnly()},
      {"8 bits on a true-colour screen", 8, 0, DDPCAPS_8BIT, 256, EightBitReadOnly()},
      {"8 bits on a 16-colour screen", 8, 16, DDPCAPS_8BIT, 256, EightBitReadOnly()},
      {"4 bits", 4, 256, DDPCAPS_4BIT, 16, {0, 15}},
      {"4 bits on a true-colour screen", 4, 0, DDPCAPS_4BIT, 16, {0, 15}},
      {"2 bits", 2, 256, DDPCAPS_2BIT, 4, {}},
      {"1 bit", 1, 256, DDPCAPS_1BIT, 2, {}},
  };
  for (const PaletteCase& c : cases) {
    SCOPED_TRACE(c.name);
    UseCatalogue(StandardModes(), StandardDevices());
    context = D3DContext();
    system->screenPaletteSize = c.screenEntries;
    FakeJournal::Clear();

    ASSERT_EQ(context.Create(window.hwnd(), 640, 480, c.bits, &RGB_DEVICE_GUID, true), 0);
    ASSERT_NE(Palette(), nullptr);
    EXPECT_EQ(CallsOf("CreatePalette"),
              std::vector<std::string>{"ddraw2 flags=" + FakeHex(c.caps)});
    // Primary surface and back buffer must share the one palette object, not hold two palettes
    // with equal contents.
    EXPECT_EQ(Primary()->Palette(), context.palette);
    EXPECT_EQ(Back()->Palette(), context.palette);
    ASSERT_EQ(context.paletteCount, c.entries);
    ASSERT_EQ(Palette()->Entries().size(), c.entries);
    for (DWORD i = 0; i < c.entries; ++i) {
      SCOPED_TRACE("entry " + std::to_string(i));
      // Entries the screen doesn't report are expected to be black with no flags. On the 16-colour
      // screen entry 15 still has its system colour and entry 16 is {0, 0, 0, 0}; with 0 reported
      // entries all 256 are black.
      bool reported = static_cast<int>(i) < c.screenEntries;
      PALETTEENTRY colour = reported ? system->systemPalette[i] : PALETTEENTRY{0, 0, 0, 0};
      bool readOnly = std::find(c.readOnly.begin(), c.readOnly.end(), i) != c.readOnly.end();
      const PALETTEENTRY& given = Palette()->Entries()[i];
      // The flag replaces whatever the system entry carried, so it is compared with the expected
      // value alone and not with the source entry.
      EXPECT_EQ(given.peFlags, readOnly ? D3DPAL_READONLY : PC_RESERVED);
      EXPECT_EQ(given.peRed, colour.peRed);
      EXPECT_EQ(given.peGreen, colour.peGreen);
      EXPECT_EQ(given.peBlue, colour.peBlue);
      // The system palette is kept as the screen gave it, flags included.
      EXPECT_EQ(std::memcmp(&context.systemEntries[i], &colour, sizeof(colour)), 0);
    }
    context.Destroy();
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}

TEST_F(ContextTest, ModesWithoutPaletteBuildNone) {
  for (ModeSize mode : {ModeSize{640, 480, 16}, ModeSize{1024, 768, 32}}) {
    context = D3DContext();
    ASSERT_EQ(context.Create(window.hwnd(), mode.width, mode.height, mode.bits, nullptr, true), 0);
    EXPECT_EQ(context.palette, nullptr);
    EXPECT_EQ(context.systemEntries, nullptr);
    EXPECT_EQ(context.renderEntries, nullptr);
    EXPECT_EQ(context.paletteCount, 0u);
    EXPECT_EQ(Back()->Palette(), nullptr);
    context.Destroy();
  }
  // The journal isn't cleared inside the loop, so this one check covers both modes.
  EXPECT_TRUE(CallsOf("CreatePalette").empty());
}

namespace {

// The hardware flag decides which kind of memory the z-buffer should be in, and zBufferDepths is
// the set of depths the device claims to support.
struct ZBufferCase {
  const char* name;
  bool hardware;
  DWORD zBufferDepths;
  bool wanted;
  std::string zBufferMade;  // the z-buffer as "WxH depth=D caps=C", or empty for none
};

// The caps asked for in a CreateSurface call's journal arguments.
DWORD CreateSurfaceCaps(const std::string& args) {
  // Skips the five characters of "caps=" and reads the rest as hexadecimal, a 0x prefix included:
  // "caps=0x24000" gives 0x24000. Arguments without that field give 0, which the caller doesn't
  // count as a z-buffer.
  size_t at = args.find("caps=");
  return at == std::string::npos ? 0 : std::stoul(args.substr(at + 5), nullptr, 16);
}

}  // namespace

// The smallest depth on offer wins: 16 and 24 bits give 16, 24 and 32 bits give 24. In the
// expected text 0x24000 is DDSCAPS_ZBUFFER (0x20000) with DDSCAPS_VIDEOMEMORY (0x4000), and
// 0x20800 is DDSCAPS_ZBUFFER with DDSCAPS_SYSTEMMEMORY (0x800).
TEST_F(ContextTest, ZBufferDepthAndMemoryFollowTheDevice) {
  const std::vector<ZBufferCase> cases = {
      {"hardware 16 and 24 bits", true, DDBD_16 | DDBD_24, true, "640x480 depth=16 caps=0x24000"},
      {"hardware 24 and 32 bits", true, DDBD_24 | DDBD_32, true, "640x480 depth=24 caps=0x24000"},
      {"hardware 32 bits", true, DDBD_32, true, "640x480 depth=32 caps=0x24000"},
      {"software 16 bits in system memory", false, DDBD_16, true, "640x480 depth=16 caps=0x20800"},
      {"device without z-buffer depths", true, 0, true, ""},
      {"no z-buffer wanted", true, DDBD_16, false, ""},
  };
  for (const ZBufferCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The device renders at 16 bits in all cases, so the mode itself is never in question and only
    // the z-buffer varies.
    UseCatalogue(StandardModes(), {{HAL_DEVICE_GUID, c.hardware, DDBD_16, c.zBufferDepths}});
    context = D3DContext();
    FakeJournal::Clear();

    ASSERT_EQ(context.Create(window.hwnd(), 640, 480, 16, nullptr, c.wanted), 0);
    int zCreates = 0;
    for (const FakeCall& call : FakeJournal::Calls()) {
      // Other surfaces are made through CreateSurface too, so the calls are told apart by the
      // capability bit.
      if (call.method == "CreateSurface" && (CreateSurfaceCaps(call.args) & DDSCAPS_ZBUFFER)) {
        ++zCreates;
      }
    }
    if (c.zBufferMade.empty()) {
      EXPECT_EQ(zCreates, 0);
      EXPECT_EQ(context.zBuffer, nullptr);
    } else {
      EXPECT_EQ(zCreates, 1);
      ASSERT_NE(Z(), nullptr);
      EXPECT_EQ(FakeFormat("%lux%lu depth=%lu caps=0x%lx", Z()->Width(), Z()->Height(),
                           Z()->Desc().dwZBufferBitDepth, Z()->Caps()),
                c.zBufferMade);
      EXPECT_TRUE(Carries(Back(), Z()));
    }
    // A context without a z-buffer counts as fully ready; none of the ready flags depends on
    // having one.
    EXPECT_EQ(context.readyFlags, READY_ALL);
    context.Destroy();
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}

// A z-buffer is optional: whether making it or attaching it fails, Create still succeeds and the
// context holds none. In the second case the surface already exists when the error comes, so it
// has to be released again.
TEST_F(ContextTest, ZBufferThatCannotBeMadeOrAttachedIsLeftOut) {
  for (const char* failing : {"CreateSurface", "AddAttachedSurface"}) {
    SCOPED_TRACE(failing);
    context = D3DContext();
    // Removes the rule of the previous round, so that only the failure named by this one is
    // active.
    FakeFailures::Reset();
    // The second CreateSurface is the z-buffer's.
    FakeFailures::Add({std::string(failing) == "CreateSurface" ? "ddraw2" : "backbuffer", failing,
                       INJECTED, std::string(failing) == "CreateSurface" ? 1 : 0, 1});
    ASSERT_EQ(context.Create(window.hwnd(), 640, 480, 16, nullptr, true), 0);
    EXPECT_EQ(context.zBuffer, nullptr);
    EXPECT_TRUE(Back()->Attached().empty());
    EXPECT_EQ(context.readyFlags, READY_ALL);
    context.Destroy();
    EXPECT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
  }
}

namespace {

// The view rectangle is given as is, and width and height are the size that should come out of it.
struct ViewportCase {
  RECT viewRect;
  DWORD width, height;
  float clipY, clipHeight;
};

}  // namespace

// The clip volume is 2 wide, and its height is 2 * height / width with the top at half of that:
// 480 / 640 gives 0.75 and 1.5, 200 / 320 gives 0.625 and 1.25. A width of 0 can't be divided by
// and gives 1.0 and 2.0. The last case has its edges swapped and must still come out as 640 by
// 480, so the sign of the difference is dropped.
TEST_F(ContextTest, ViewportClipVolumeKeepsTheModesAspect) {
  const std::vector<ViewportCase> cases = {
      {{0, 0, 640, 480}, 640, 480, 0.75f, 1.5f},   {{0, 0, 320, 200}, 320, 200, 0.625f, 1.25f},
      {{0, 0, 1024, 768}, 1024, 768, 0.75f, 1.5f}, {{0, 0, 0, 480}, 0, 480, 1.0f, 2.0f},
      {{640, 480, 0, 0}, 640, 480, 0.75f, 1.5f},
  };
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  for (const ViewportCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.viewRect.right) + "x" + std::to_string(c.viewRect.bottom));
    // SetupViewport reads the rectangle from the context, so writing the field is enough to try a
    // size without setting a display mode.
    context.viewRect = c.viewRect;
    ASSERT_EQ(context.SetupViewport(), 0);
    ASSERT_TRUE(Viewport()->HasViewport2());
    const D3DVIEWPORT2& p = Viewport()->Viewport2();
    EXPECT_EQ(p.dwX, 0u);
    EXPECT_EQ(p.dwY, 0u);
    EXPECT_EQ(p.dwWidth, c.width);
    EXPECT_EQ(p.dwHeight, c.height);
    EXPECT_FLOAT_EQ(p.dvClipX, -1.0f);
    EXPECT_FLOAT_EQ(p.dvClipY, c.clipY);
    EXPECT_FLOAT_EQ(p.dvClipWidth, 2.0f);
    EXPECT_FLOAT_EQ(p.dvClipHeight, c.clipHeight);
    EXPECT_FLOAT_EQ(p.dvMinZ, 0.0f);
    EXPECT_FLOAT_EQ(p.dvMaxZ, 1.0f);
    EXPECT_EQ(Device()->CurrentViewport(), context.viewport);
  }
}

// Runs on a context that was never created. The operations must refuse before they touch
// DirectDraw, which is why the journal has to be empty at the end.
TEST_F(ContextTest, BuildOperationsNeedTheLayersBelow) {
  EXPECT_HR(context.SetMode(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.BuildSurfaces(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.BuildPalette(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.BuildDevice(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.BuildViewport(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.SetupViewport(), APPERR_NOT_INITIALIZED);
  EXPECT_HR(context.SetExclusiveLevel(), APPERR_NOT_INITIALIZED);
  EXPECT_EQ(context.readyFlags, 0u);
  EXPECT_TRUE(FakeJournal::Calls().empty());
}

// The three failing calls are successive steps of setting up the viewport. Wherever it stops, the
// steps already done must be undone, while the device below stays usable.
TEST_F(ContextTest, FailedViewportKeepsTheDeviceBitAndLeavesNoViewport) {
  ASSERT_EQ(CreateAt(640, 480, 16), 0);
  // Takes down the device layer only, so that BuildDevice can be run again on the mode and
  // surfaces that CreateAt left.
  context.FreeDevice();
  for (const char* failing : {"AddViewport", "SetViewport2", "SetCurrentViewport"}) {
    SCOPED_TRACE(failing);
    FakeFailures::Reset();
    FakeFailures::Add({"", failing, INJECTED});
    // BuildDevice goes on to the viewport by itself, so an error there comes back from this call
    // even though the device was made.
    EXPECT_HR(context.BuildDevice(), INJECTED);
    EXPECT_EQ(context.readyFlags & (READY_DEVICE | READY_VIEWPORT), READY_DEVICE);
    EXPECT_EQ(context.viewport, nullptr);
    EXPECT_TRUE(Device()->Viewports().empty());
    EXPECT_EQ(Device()->CurrentViewport(), nullptr);
    // Clears the device that survived, so that the next round builds a new one.
    context.FreeDevice();
  }
}
