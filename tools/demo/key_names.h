#pragma once

#include <windows.h>

#include <string>
#include <vector>

struct KeyAt {
  int frame;
  WPARAM key;  // a virtual-key code
};

// The virtual-key code of a key named on the command line: a letter (in
// either case: virtual-key codes of letters are the capitals, the small
// letters' codes are the numeric keypad's), a digit, Escape (or Esc),
// Space, Enter (or Return), Tab, F1 to F12 or an arrow (Left, Right, Up,
// Down), names in any case. False for anything else.
bool ParseKeyName(const std::string& name, WPARAM* key);

// "FRAME:KEY,FRAME:KEY,...", FRAME a render count from 0. On failure,
// false with one line in 'error'.
bool ParseKeyList(const std::string& text, std::vector<KeyAt>* keys, std::string* error);
