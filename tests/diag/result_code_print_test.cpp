#include <ddraw.h>
#include <d3d.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "diag/result_codes.h"
#include "support/result_code.h"

namespace {

// What the result checks of the tests print for a code: its name and its
// value, for named and unnamed codes alike.
TEST(ResultCodePrinter, NamesTheCodeAndGivesItsValue) {
  const struct {
    HRESULT code;
    const char* printed;
  } cases[] = {
      {DD_OK, "DD_OK (0x00000000)"},
      {DDERR_SURFACELOST, "DDERR_SURFACELOST (0x887601C2)"},
      {D3DERR_SCENE_IN_SCENE, "D3DERR_SCENE_IN_SCENE (0x887602F8)"},
      {APPERR_NOT_INITIALIZED, "APPERR_NOT_INITIALIZED (0x88762713)"},
      {E_NOINTERFACE, "Unknown Error #16386 (0x80004002)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(::testing::PrintToString(ResultCode{c.code}), c.printed);
  }
}

// A failing check names both codes, so that a reader sees which result came
// back without looking the number up.
TEST(ResultCodePrinter, AFailingCheckNamesBothCodes) {
  EXPECT_NONFATAL_FAILURE(EXPECT_HR(DD_OK, DDERR_SURFACELOST), "DDERR_SURFACELOST (0x887601C2)");
  EXPECT_NONFATAL_FAILURE(EXPECT_HR(DD_OK, DDERR_SURFACELOST), "DD_OK (0x00000000)");
  EXPECT_FATAL_FAILURE(ASSERT_HR(DDERR_SURFACEBUSY, DDERR_WASSTILLDRAWING), "DDERR_WASSTILLDRAWING");
}

// The check compares the codes themselves: equal codes pass, codes that
// differ only in their severity or facility do not.
TEST(ResultCodePrinter, ComparesTheWholeCode) {
  EXPECT_HR(DDERR_SURFACELOST, DDERR_SURFACELOST);
  EXPECT_FALSE(ResultCode{DDERR_SURFACELOST} == ResultCode{DDERR_SURFACELOST & 0xFFFF});
  EXPECT_TRUE(ResultCode{DDERR_SURFACELOST} != ResultCode{DDERR_SURFACEBUSY});
  EXPECT_NONFATAL_FAILURE(EXPECT_HR(E_FAIL, static_cast<HRESULT>(E_FAIL & 0x7FFFFFFF)),
                          "DDERR_GENERIC (0x80004005)");
}

}  // namespace
