/*
 * Runs the parsers for single key names and for key lists over tables of texts, first those they
 * accept and then those they refuse. A list is made of frame:key pairs joined by commas, and a
 * refused one has to leave a message that names --keys.
 */
#include <gtest/gtest.h>

#include "demo/key_names.h"

namespace {

TEST(KeyNames, EachNameGivesItsVirtualKey) {
  struct Case {
    const char* name;
    WPARAM key;
  };
  // A small letter's own code would be a keypad key: 'a' is 0x61,
  // VK_NUMPAD1, which the plug-in takes for the digit 1.
  const Case cases[] = {{"a", 'A'},         {"A", 'A'},         {"z", 'Z'},
                        {"m", 'M'},         {"0", '0'},         {"9", '9'},
                        {"Escape", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"SPACE", VK_SPACE},
                        {"enter", VK_RETURN}, {"Return", VK_RETURN}, {"tab", VK_TAB},
                        {"F1", VK_F1},       {"f12", VK_F12},     {"left", VK_LEFT},
                        {"Right", VK_RIGHT}, {"up", VK_UP},       {"DOWN", VK_DOWN}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WPARAM key = 0;
    ASSERT_TRUE(ParseKeyName(c.name, &key));
    EXPECT_EQ(key, c.key) << "expected 0x" << std::hex << c.key << ", got 0x" << key;
  }
  // F0 and F13 sit just outside F1 to F12, and f1x begins with a valid name, so the whole text has
  // to match.
  for (const char* bad : {"", "F0", "F13", "f1x", "ab", "-", "home"}) {
    SCOPED_TRACE(bad);
    WPARAM key = 0;
    EXPECT_FALSE(ParseKeyName(bad, &key));
  }
}

TEST(KeyNames, AListKeepsEachKeyWithItsFrame) {
  std::vector<KeyAt> keys;
  std::string error;
  ASSERT_TRUE(ParseKeyList("30:a,0:Escape,7:F3", &keys, &error)) << error;
  // The keys stay in the order they were written: frame 30 comes before frame 0, unsorted.
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0].frame, 30);
  EXPECT_EQ(keys[0].key, static_cast<WPARAM>('A'));
  EXPECT_EQ(keys[1].frame, 0);
  EXPECT_EQ(keys[1].key, static_cast<WPARAM>(VK_ESCAPE));
  EXPECT_EQ(keys[2].key, static_cast<WPARAM>(VK_F3));
  for (const char* bad : {"", "30", "x:a", "-1:a", "3:a,", "3:a,,4:b", "3 :a", "3:home"}) {
    SCOPED_TRACE(bad);
    std::vector<KeyAt> none;
    // Emptied so that the message of the previous text cannot satisfy the check below.
    error.clear();
    EXPECT_FALSE(ParseKeyList(bad, &none, &error));
    EXPECT_NE(error.find("--keys: cannot read"), std::string::npos) << error;
  }
}

}  // namespace
