/*
 * Holds the usage text and MakeSignal to the same signal names, by making each name SignalNames()
 * lists and trying some that must be refused.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "demo/player_options.h"
#include "demo/signals.h"

namespace {

TEST(PlayerUsage, EverySignalTheUsageTextNamesIsOneThePlayerMakes) {
  std::string names = SignalNames();
  // The closing bracket makes the match cover the list's end, so an extra name there fails.
  EXPECT_NE(UsageText().find("--signal " + names + "]"), std::string::npos)
      << "expected the usage text to list the signals " << names << ", got\n"
      << UsageText();
  std::istringstream list(names);
  std::string name;
  int count = 0;
  while (std::getline(list, name, '|')) {
    ++count;
    Signal signal;
    ASSERT_TRUE(MakeSignal(name, &signal)) << "the listed signal \"" << name << "\" is not made";
    EXPECT_EQ(2, signal.audio.channels) << name;
    EXPECT_EQ(44100, signal.audio.sampleRate) << name;
    EXPECT_GT(signal.audio.frameCount, 0u) << name;
  }
  // An empty list would skip the loop and check nothing.
  EXPECT_GT(count, 1) << "expected the signals listed apart, got \"" << names << "\"";
}

TEST(PlayerUsage, ANameOutsideTheTableMakesNoSignal) {
  // Matching is exact: case, a shortened name, a trailing space or an unsplit pair must each fail.
  for (const char* name : {"", "Sine", "sin", "music ", "silence|sine"}) {
    Signal signal;
    EXPECT_FALSE(MakeSignal(name, &signal)) << "\"" << name << "\" made a signal";
  }
}

}  // namespace
