/*
 * Turns command-line text into virtual-key codes paired with frame numbers. ParseKeyList cuts the
 * text at commas, reads the number before each colon and hands the rest to ParseKeyName, stopping
 * at the first item that does not parse.
 */
#include "demo/key_names.h"

#include <cctype>
#include <cstdlib>

bool ParseKeyName(const std::string& name, WPARAM* key) {
  struct Named {
    const char* name;
    WPARAM key;
  };
  static const Named names[] = {
      {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE}, {"space", VK_SPACE}, {"enter", VK_RETURN},
      {"return", VK_RETURN}, {"tab", VK_TAB},    {"left", VK_LEFT},   {"right", VK_RIGHT},
      {"up", VK_UP},         {"down", VK_DOWN}};
  std::string lower = name;
  // The cast to unsigned char matters: tolower is undefined for negative char values.
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const Named& n : names) {
    if (lower == n.name) {
      *key = n.key;
      return true;
    }
  }
  if (lower.size() >= 2 && lower[0] == 'f') {
    int number = std::atoi(lower.c_str() + 1);
    // Rebuilding the name from the number rejects what atoi lets through, such as "f01" or "f5x".
    // "F10" gives 10 and so VK_F1 + 9.
    if (number >= 1 && number <= 12 && lower == "f" + std::to_string(number)) {
      *key = static_cast<WPARAM>(VK_F1 + number - 1);
      return true;
    }
  }
  if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
    *key = static_cast<WPARAM>(std::toupper(static_cast<unsigned char>(name[0])));
    return true;
  }
  return false;
}

bool ParseKeyList(const std::string& text, std::vector<KeyAt>* keys, std::string* error) {
  size_t start = 0;
  // The <= lets an empty text or a trailing comma produce one empty item, which has no colon and
  // is refused.
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
    size_t colon = item.find(':');
    char* end = nullptr;
    long frame = colon == std::string::npos ? -1 : std::strtol(item.c_str(), &end, 10);
    WPARAM key = 0;
    // strtol must stop exactly at the colon, so "12x:A" fails while "12:A" gives frame 12.
    if (colon == std::string::npos || end != item.c_str() + colon || frame < 0 ||
        !ParseKeyName(item.substr(colon + 1), &key)) {
      *error = "--keys: cannot read \"" + item + "\" (FRAME:KEY, KEY a letter, digit, Escape, "
               "Space, Enter, Tab, F1-F12 or an arrow)";
      return false;
    }
    keys->push_back({static_cast<int>(frame), key});
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return true;
}
