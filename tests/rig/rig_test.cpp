#include <gtest/gtest.h>

#include "base/platform.h"

// The seam starts out pointing at the real platform functions.
TEST(Platform, DefaultsAreTheRealFunctions) {
  ResetPlatform();
  EXPECT_EQ(g_platform.DirectDrawCreate, &::DirectDrawCreate);
  EXPECT_EQ(g_platform.MessageBoxA, &::MessageBoxA);
  EXPECT_EQ(g_platform.FreeLibrary, &::FreeLibrary);
}
