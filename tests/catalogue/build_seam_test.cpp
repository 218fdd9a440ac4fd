// BuildCatalogue's own decisions, with the driver enumeration replaced at
// the platform seam.

#include "catalogue_fixture.h"
#include "diag/result_codes.h"

namespace {

struct ReportedDriver {
  GUID* guid;
  const char* description;
  const char* name;
};

// What the replaced DirectDrawEnumerateA reports and returns.
std::vector<ReportedDriver> g_reported;
HRESULT g_enumerateResult = DD_OK;
int g_enumerateCalls = 0;
int g_createCalls = 0;

HRESULT WINAPI ReportDrivers(LPDDENUMCALLBACKA callback, void* context) {
  ++g_enumerateCalls;
  for (const ReportedDriver& driver : g_reported) {
    // A callback that returns zero ends the report early, yet the call still returns
    // g_enumerateResult.
    if (!callback(driver.guid, const_cast<char*>(driver.description),
                  const_cast<char*>(driver.name), context)) {
      break;
    }
  }
  return g_enumerateResult;
}

// Refuses whatever it is asked for, so a reported driver cannot end up in the catalogue.
HRESULT WINAPI RefuseDirectDraw(GUID*, IDirectDraw** out, IUnknown*) {
  ++g_createCalls;
  if (out != nullptr) *out = nullptr;
  return DDERR_NODIRECTDRAWHW;
}

class BuildSeam : public CatalogueTest {
 protected:
  void SetUp() override {
    CatalogueTest::SetUp();
    // These globals outlive a test, so they are reset here. The seam is replaced after the base
    // SetUp because that one calls ResetPlatform.
    g_reported.clear();
    g_enumerateResult = DD_OK;
    g_enumerateCalls = 0;
    g_createCalls = 0;
    g_platform.DirectDrawEnumerateA = ReportDrivers;
    g_platform.DirectDrawEnumerateExA = nullptr;
    g_platform.DirectDrawCreate = RefuseDirectDraw;
  }
};

TEST_F(BuildSeam, EnumerationFailureIsPassedOnUnchanged) {
  g_enumerateResult = DDERR_NODIRECTDRAWSUPPORT;
  EXPECT_EQ(BuildCatalogue(), DDERR_NODIRECTDRAWSUPPORT);
  EXPECT_FALSE(g_catalogueBuilt);
}

TEST_F(BuildSeam, NoDriversReportedIsAFailure) {
  EXPECT_EQ(BuildCatalogue(), APPERR_GENERIC);
  EXPECT_FALSE(g_catalogueBuilt);
}

// Both reported drivers are refused, so two create calls show that the first refusal did not stop
// the enumeration. The last step reaches the same failure through ChooseInitial, which builds an
// unbuilt catalogue itself.
TEST_F(BuildSeam, EveryDriverDroppedFailsAndTheNextCallTriesAgain) {
  // The reported row holds just the address of this GUID, so it has to live through all the builds
  // below.
  GUID secondary = TestGuid(2);
  g_reported = {{nullptr, "Primary", "display"}, {&secondary, nullptr, nullptr}};
  EXPECT_EQ(BuildCatalogue(), APPERR_GENERIC);
  EXPECT_EQ(g_createCalls, 2) << "each reported driver is tried";
  EXPECT_FALSE(g_catalogueBuilt);
  EXPECT_EQ(g_firstDriver, nullptr);
  EXPECT_EQ(g_driverCount, 0u);

  EXPECT_EQ(BuildCatalogue(), APPERR_GENERIC);
  EXPECT_EQ(g_enumerateCalls, 2) << "a failed build enumerates again";

  DriverInfo* driver = nullptr;
  ModeInfo* mode = nullptr;
  DeviceInfo* device = nullptr;
  EXPECT_EQ(ChooseInitial(0, 0, 0, nullptr, &driver, &mode, &device), APPERR_GENERIC)
      << "the failed build's code is passed on";
  EXPECT_EQ(driver, nullptr);
}

// The flag is set by hand over an empty list: the flag decides, not the presence of drivers.
TEST_F(BuildSeam, BuiltCatalogueIsNotEnumeratedAgain) {
  g_catalogueBuilt = true;
  EXPECT_EQ(BuildCatalogue(), 0);
  EXPECT_EQ(g_enumerateCalls, 0);
}

}  // namespace
