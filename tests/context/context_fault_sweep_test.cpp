// Every build chain, run once to list its DirectX calls and then once per
// call with that call failing (and likewise per allocation): the result,
// the readiness, the records, the window's messages and the objects left
// alive must be what the chain promises.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "catalogue/selection.h"
#include "context_fixture.h"

namespace {

// One scenario for Sweep. 'prepare' runs with no failure armed; only the calls and allocations of
// 'run' are counted and made to fail. The message lists are compared whole, so order and repeats
// count. Tests use designated initialisers, which must follow the order of the fields here; a
// field left out keeps its default.
struct Chain {
  const char* name;
  std::function<HRESULT(ContextTest&)> prepare;  // brings a fresh context to the start
  std::function<HRESULT(ContextTest&)> run;
  std::vector<std::string> onSuccess;  // messages the window gets
  std::vector<std::string> onFailure;
  bool directDrawFailureSilent = false;  // a failing DirectDraw layer sends no message
  // Also tells the two kinds of chain apart: READY_ALL stands for a change that must roll back to
  // the previous records, anything else for a first build that keeps the records it chose.
  DWORD readyAfterFailure = 0;
  bool survivesSetDisplayMode = false;  // a refused mode is replaced by a fallback
  bool buildsPalette = false;           // so it allocates the palette's entry arrays
};

// Serves as the identity of a call when Sweep compares two runs, so the arguments must read the
// same in every fresh world.
std::string CallText(const FakeCall& call) {
  return call.name + "." + call.method + " " + call.args;
}

// The caps asked for in a CreateSurface call's journal arguments.
DWORD CreateSurfaceCaps(const std::string& args) {
  // The npos test has to come before the + 5 (the length of "caps="), which would wrap round to a
  // valid offset. Base 16 accepts a 0x prefix and stops at the first character that is no hex
  // digit, so "caps=0x20000 x" gives 0x20000.
  size_t at = args.find("caps=");
  return at == std::string::npos ? 0 : std::stoul(args.substr(at + 5), nullptr, 16);
}

// Calls whose failure no chain reports: results that are ignored, and the
// z-buffer, which the device goes without.
bool FailureIsIgnored(const FakeCall& call) {
  // CreateSurface alone needs a look at its arguments: a refused z-buffer is tolerated, while any
  // other refused surface must still fail the chain.
  const std::string what = call.name + "." + call.method;
  return what == "ddraw2.RestoreDisplayMode" || what == "backbuffer.DeleteAttachedSurface" ||
         what == "device.DeleteViewport" || what == "device.EnumTextureFormats" ||
         what == "backbuffer.AddAttachedSurface" || what == "target.AddAttachedSurface" ||
         what == "target.DeleteAttachedSurface" ||
         (what == "ddraw2.CreateSurface" && (CreateSurfaceCaps(call.args) & DDSCAPS_ZBUFFER) != 0);
}

bool IsDirectDrawLayer(const FakeCall& call) {
  return call.method == "DirectDrawCreate" || call.method == "QueryInterface";
}

}  // namespace

class ContextFaultSweep : public ContextTest {
 protected:
  // Set in the constructor because SetUp already reads it to build the catalogue; Fresh reads it
  // again for every later run.
  ContextFaultSweep() { secondDriver = true; }

  // A new machine for each run: drivers, display, system functions,
  // journal, catalogue (so that texture formats are listed again), context,
  // window messages and scene.
  void Fresh() {
    // The context lets go of its objects before UseCatalogue replaces the world they belong to.
    // Assigning a new context then drops settings a chain made on the old one, such as
    // RUN_WINDOWED in runFlags.
    context.Destroy();
    ASSERT_EQ(FakeLive::Count(), 0) << FakeLive::Describe();
    context = D3DContext();
    FakeResetAll();
    FakeLive::KeepReleased(true);
    FailNthContextAllocationForTesting(0);
    UseCatalogue(modes, devices, secondDriver);
    scene = RecordingScene();
  }

  // The chosen records as text, comparable across worlds.
  std::string Records() {
    // Text instead of pointers, because each run has a new catalogue and records of the clean run
    // no longer exist when a later run is compared. A result looks like "primary 640x480x16 HAL";
    // without a mode the size reads 0x0x0.
    std::ostringstream out;
    out << (context.driverInfo == nullptr                      ? "none"
            : context.driverInfo == catalogue->primaryDriver() ? "primary"
                                                               : "second");
    DWORD w = 0, h = 0, bpp = 0, refresh = 0;
    if (context.modeInfo != nullptr) GetModeParams(context.modeInfo, &w, &h, &bpp, &refresh);
    out << " " << w << "x" << h << "x" << bpp << " ";
    if (context.deviceInfo == nullptr) {
      out << "none";
    } else {
      // Every device other than HAL prints as "RGB", so a third device in the catalogue would need
      // a name of its own here.
      out << (IsEqualGUID(context.deviceInfo->guid, HAL_DEVICE_GUID) ? "HAL" : "RGB");
    }
    return out.str();
  }

  struct Outcome {
    HRESULT result;
    std::vector<FakeCall> calls;
    int allocations;
    std::string recordsBefore;
    size_t messageBoxes;  // shown by the chain
  };

  // Prepares, then runs the chain with the n-th DirectX call (or the n-th
  // allocation) failing; 0 fails nothing.
  Outcome RunChain(const Chain& chain, int failingCall, int failingAllocation) {
    Fresh();
    context.AttachScene(&scene);
    // EXPECT rather than ASSERT, since gtest's fatal assertions only work in functions that return
    // void.
    EXPECT_EQ(chain.prepare(*this), 0) << chain.name << ": preparation failed";
    Outcome outcome;
    outcome.recordsBefore = Records();
    // From here on only the chain itself may count: 'failingCall' is a position among the calls of
    // 'run', so what the preparation left in the journal, the window and the failure settings has
    // to go first.
    FakeJournal::Clear();
    window.Clear();
    outcome.messageBoxes = system->MessageBoxes().size();
    FakeFailures::Reset();
    if (failingCall != 0) FakeFailures::FailNthCall(failingCall, INJECTED);
    // Armed after the preparation, which may allocate too: Rebuild prepares with a palettized
    // Create, yet its run must count 2 allocations, not 4.
    FailNthContextAllocationForTesting(failingAllocation);
    outcome.result = chain.run(*this);
    outcome.allocations = ContextAllocationCount();
    // Both kinds of failure are disarmed before returning, or the caller's RenderFrame and Destroy
    // could run into them.
    FailNthContextAllocationForTesting(0);
    FakeFailures::Reset();
    outcome.calls = FakeJournal::FallibleCalls();
    outcome.messageBoxes = system->MessageBoxes().size() - outcome.messageBoxes;
    return outcome;
  }

  // The records are not compared here, because a chain that survives a refused mode may rightly
  // end up with a fallback. The result is checked by Sweep.
  void ExpectSuccess(const Chain& chain) {
    EXPECT_EQ(context.readyFlags, READY_ALL);
    EXPECT_EQ(window.Names(), chain.onSuccess);
  }

  void ExpectFailure(const Chain& chain, HRESULT expected, const Outcome& outcome, bool silent,
                     const std::string& chosenRecords) {
    EXPECT_EQ(outcome.result, expected)
        << "expected 0x" << std::hex << expected << ", got 0x" << outcome.result;
    EXPECT_EQ(context.readyFlags, chain.readyAfterFailure);
    EXPECT_EQ(window.Names(), silent ? std::vector<std::string>{} : chain.onFailure);
    // A failed change puts the previous records back; a failed first build
    // keeps what it chose.
    EXPECT_EQ(Records(),
              chain.readyAfterFailure == READY_ALL ? outcome.recordsBefore : chosenRecords);
  }

  // Destroys the context at the end, so anything to be read from it, such as Records, must be read
  // before. Fresh or TearDown destroys it once more, which an emptied context has to tolerate.
  void ExpectWorkingOrEmpty() {
    for (const FakeCall& call : FakeJournal::Calls()) {
      EXPECT_NE(call.args, "unmodelled") << "unexpected " << CallText(call);
    }
    for (const MessageWindow::Received& r : window.received()) {
      if (r.message == WM_D3D_ATTACH || r.message == WM_D3D_DETACH) {
        EXPECT_EQ(r.lParam, reinterpret_cast<LPARAM>(&context));
      } else {
        EXPECT_EQ(r.lParam, 0);
      }
    }
    if (context.IsReady()) {
      EXPECT_EQ(context.RenderFrame(), 0) << "the rebuilt context renders";
    }
    context.Destroy();
    ExpectNothingHeld();
  }

  // The clean run sets the number of further runs: with 3 fallible calls and 2 allocations the
  // chain runs 1 + 3 + 2 = 6 times, each in a fresh world.
  void Sweep(const Chain& chain) {
    SCOPED_TRACE(chain.name);
    const Outcome clean = RunChain(chain, 0, 0);
    ASSERT_EQ(clean.result, 0) << "the chain must succeed without failures";
    ExpectSuccess(chain);
    const std::string chosen = Records();
    ExpectWorkingOrEmpty();
    // An empty list would let the loop below pass without testing anything.
    ASSERT_FALSE(clean.calls.empty());
    EXPECT_EQ(clean.allocations, chain.buildsPalette ? 2 : 0);

    // Counts from 1 because 0 means "fail nothing" to RunChain; call n is therefore element n - 1.
    for (size_t n = 1; n <= clean.calls.size(); ++n) {
      const FakeCall& failing = clean.calls[n - 1];
      SCOPED_TRACE("failing call " + std::to_string(n) + ": " + CallText(failing));
      const Outcome outcome = RunChain(chain, static_cast<int>(n), 0);
      // Only the calls up to the failing one can be required: afterwards the run may stop early or
      // add the calls of a rollback. If the n-th call differed, the expectations chosen for
      // 'failing' would be applied to some other call.
      ASSERT_GE(outcome.calls.size(), n);
      ASSERT_EQ(CallText(outcome.calls[n - 1]), CallText(failing)) << "the run took another path";
      bool survives = FailureIsIgnored(failing) ||
                      (chain.survivesSetDisplayMode && failing.method == "SetDisplayMode");
      if (survives) {
        EXPECT_EQ(outcome.result, 0);
        ExpectSuccess(chain);
      } else {
        // The injected code must come out unchanged, not replaced by a general error or by the
        // result of the rollback.
        ExpectFailure(chain, INJECTED, outcome,
                      chain.directDrawFailureSilent && IsDirectDrawLayer(failing), chosen);
      }
      // Asking "ddraw" for its newer interface is the one step whose failure must show a message
      // box, exactly one, even where a rollback follows.
      bool askedForDirectX5 = failing.name == "ddraw" && failing.method == "QueryInterface";
      EXPECT_EQ(outcome.messageBoxes, askedForDirectX5 ? 1u : 0u);
      ExpectWorkingOrEmpty();
    }

    // A failed allocation is never survived and never silent. Chains without a palette skip this
    // loop, their count being 0.
    for (int n = 1; n <= clean.allocations; ++n) {
      SCOPED_TRACE("failing allocation " + std::to_string(n));
      const Outcome outcome = RunChain(chain, 0, n);
      ExpectFailure(chain, APPERR_OUTOFMEMORY, outcome, false, chosen);
      ExpectWorkingOrEmpty();
    }
  }
};

namespace {

HRESULT Nothing(ContextTest&) {
  return S_OK;
}

// Calls Create directly and not the fixture's CreateAt, which clears the journal and the window's
// messages and would hide what the sweep examines.
HRESULT Create16(ContextTest& t) {
  return t.context.Create(t.window.hwnd(), 640, 480, 16, nullptr, true);
}

HRESULT CreateWindowed(ContextTest& t) {
  t.context.runFlags |= RUN_WINDOWED;
  return Create16(t);
}

HRESULT Create8(ContextTest& t) {
  return t.context.Create(t.window.hwnd(), 640, 480, 8, &RGB_DEVICE_GUID, true);
}

}  // namespace

TEST_F(ContextFaultSweep, Create) {
  Sweep({.name = "Create at 640x480x16",
         .prepare = Nothing,
         .run = Create16,
         .onSuccess = {"ATTACH"},
         .onFailure = {"DETACH"},
         .directDrawFailureSilent = true,
         .readyAfterFailure = 0});
}

TEST_F(ContextFaultSweep, CreatePalettized) {
  Sweep({.name = "Create at 640x480x8",
         .prepare = Nothing,
         .run = Create8,
         .onSuccess = {"ATTACH"},
         .onFailure = {"DETACH"},
         .directDrawFailureSilent = true,
         .readyAfterFailure = 0,
         .survivesSetDisplayMode = true,
         .buildsPalette = true});
}

TEST_F(ContextFaultSweep, Rebuild) {
  Sweep({.name = "Rebuild at 640x480x8",
         .prepare =
             [](ContextTest& t) {
               // The result is kept across Teardown so that RunChain still notices a Create that
               // failed.
               HRESULT hr = Create8(t);
               t.context.Teardown();
               return hr;
             },
         .run = [](ContextTest& t) { return t.context.Rebuild(); },
         .onSuccess = {"ATTACH"},
         .onFailure = {"DETACH"},
         .readyAfterFailure = 0,
         .survivesSetDisplayMode = true,
         .buildsPalette = true});
}

// A rolled-back change is invisible to the window: no DETACH and no ATTACH, only the result tells.
TEST_F(ContextFaultSweep, ChangeMode) {
  Sweep({.name = "ChangeMode 800x600x16 to 640x480x16",
         .prepare =
             [](ContextTest& t) {
               return t.context.Create(t.window.hwnd(), 800, 600, 16, nullptr, true);
             },
         .run = [](ContextTest& t) { return t.context.ChangeMode(640, 480, 16); },
         .onSuccess = {"MODE_CHANGED"},
         .onFailure = {},
         .readyAfterFailure = READY_ALL});
}

TEST_F(ContextFaultSweep, ChangeModeToPalettizedWithNewDevice) {
  Sweep({.name = "ChangeMode 640x480x16 to 640x480x8",
         .prepare = Create16,
         .run = [](ContextTest& t) { return t.context.ChangeMode(640, 480, 8); },
         .onSuccess = {"MODE_CHANGED"},
         .onFailure = {},
         .readyAfterFailure = READY_ALL,
         .survivesSetDisplayMode = true,
         .buildsPalette = true});
}

TEST_F(ContextFaultSweep, ChangeDevice) {
  Sweep({.name = "ChangeDevice HAL to RGB",
         .prepare = Create16,
         .run = [](ContextTest& t) { return t.context.ChangeDevice(&RGB_DEVICE_GUID, nullptr); },
         .onSuccess = {"DEVICE_CHANGED"},
         .onFailure = {},
         .readyAfterFailure = READY_ALL});
}

TEST_F(ContextFaultSweep, ChangeDeviceWithNewMode) {
  Sweep({.name = "ChangeDevice HAL to RGB at 640x480x8",
         .prepare = Create16,
         .run =
             [](ContextTest& t) {
               // The mode is looked up inside the lambda because Fresh replaces the catalogue
               // before each run; a pointer taken earlier would dangle.
               return t.context.ChangeDevice(&RGB_DEVICE_GUID, t.catalogue->Mode(640, 480, 8));
             },
         .onSuccess = {"DEVICE_CHANGED"},
         .onFailure = {},
         .readyAfterFailure = READY_ALL,
         .survivesSetDisplayMode = true,
         .buildsPalette = true});
}

// No palette is expected although the start is palettized: the run must make 0 allocations, which
// holds only if the mode it moves to needs none.
TEST_F(ContextFaultSweep, ChangeDeviceThatNeedsAnotherMode) {
  Sweep({.name = "ChangeDevice RGB at 640x480x8 to HAL",
         .prepare = Create8,
         .run = [](ContextTest& t) { return t.context.ChangeDevice(&HAL_DEVICE_GUID, nullptr); },
         .onSuccess = {"DEVICE_CHANGED"},
         .onFailure = {},
         .readyAfterFailure = READY_ALL,
         .survivesSetDisplayMode = true});
}

// The silent flag stays off, so even a failing DirectDrawCreate must give the full failure list,
// whose last ATTACH announces the restored driver.
TEST_F(ContextFaultSweep, ChangeDriver) {
  Sweep({.name = "ChangeDriver to the second driver",
         .prepare = Create8,
         .run =
             [](ContextTest& t) {
               return t.context.ChangeDriver(
                   &SECOND_DRIVER_GUID, nullptr,
                   t.catalogue->Mode(640, 480, 8, t.catalogue->secondDriver()));
             },
         .onSuccess = {"DETACH", "ATTACH", "DRIVER_CHANGED"},
         .onFailure = {"DETACH", "DETACH", "DETACH", "ATTACH"},
         .readyAfterFailure = READY_ALL,
         .survivesSetDisplayMode = true,
         .buildsPalette = true});
}

TEST_F(ContextFaultSweep, CreateInAWindow) {
  Sweep({.name = "Create in a window",
         .prepare = Nothing,
         .run = CreateWindowed,
         .onSuccess = {"ATTACH"},
         .onFailure = {"DETACH"},
         .directDrawFailureSilent = true,
         .readyAfterFailure = 0});
}

// Leaving the palettized full screen for a window must allocate no palette entries; the way back,
// in the next test, must allocate them again.
TEST_F(ContextFaultSweep, SwitchToAWindow) {
  Sweep({.name = "SetWindowed from 640x480x8 full screen",
         .prepare = Create8,
         .run = [](ContextTest& t) { return t.context.SetWindowed(true); },
         .onSuccess = {"DETACH", "ATTACH"},
         .onFailure = {"DETACH", "DETACH", "DETACH", "ATTACH"},
         .readyAfterFailure = READY_ALL});
}

TEST_F(ContextFaultSweep, SwitchToFullScreen) {
  Sweep({.name = "SetWindowed(false) from a window to 640x480x8",
         .prepare =
             [](ContextTest& t) {
               t.context.runFlags |= RUN_WINDOWED;
               return Create8(t);
             },
         .run = [](ContextTest& t) { return t.context.SetWindowed(false); },
         .onSuccess = {"DETACH", "ATTACH"},
         .onFailure = {"DETACH", "DETACH", "DETACH", "ATTACH"},
         .readyAfterFailure = READY_ALL,
         .survivesSetDisplayMode = true,
         .buildsPalette = true});
}

TEST_F(ContextFaultSweep, NewWindowSize) {
  Sweep({.name = "WindowMoved to a client of 400 x 300",
         .prepare =
             [](ContextTest& t) {
               HRESULT hr = CreateWindowed(t);
               RECT outer = {0, 0, 400, 300};
               AdjustWindowRectEx(&outer, static_cast<DWORD>(GetWindowLongA(t.window.hwnd(), GWL_STYLE)),
                                  FALSE, 0);
               // AdjustWindowRectEx may move left and top below zero, so the size is a difference:
               // with borders of 4, -4 to 404 gives a width of 408. Resizing after Create leaves
               // the context built for the old size, so WindowMoved has work to do.
               SetWindowPos(t.window.hwnd(), nullptr, 100, 100, outer.right - outer.left,
                            outer.bottom - outer.top, SWP_NOZORDER | SWP_NOACTIVATE);
               return hr;
             },
         .run = [](ContextTest& t) { return t.context.WindowMoved(); },
         .onSuccess = {},
         .onFailure = {},
         .readyAfterFailure = READY_ALL});
}
