#include "plugin/settings_file.h"

#include "base/platform.h"

namespace {

// Compared with the whole line, brackets included, so a trailing space makes it another section.
constexpr char kSection[] = "[Display]";
constexpr DWORD kLargestSide = 16384;

// The keys up to KEY_REQUIRED are in every record; the window's keys after
// them are in a record either all together or none (a record written
// before the window was ever used, or by a version without it); KEY_FOR_HOST
// may be there.
enum Key {
  KEY_DRIVER,
  KEY_DRIVER_NAME,
  KEY_DEVICE,
  KEY_WIDTH,
  KEY_HEIGHT,
  KEY_BITS,
  KEY_REQUIRED,
  KEY_WINDOWED = KEY_REQUIRED,
  KEY_WINDOW_LEFT,
  KEY_WINDOW_TOP,
  KEY_WINDOW_WIDTH,
  KEY_WINDOW_HEIGHT,
  KEY_FOR_HOST,
  KEY_COUNT
};
constexpr const char* kKeyNames[KEY_COUNT] = {
    "Driver",   "DriverName", "Device",    "Width",       "Height",       "BitsPerPixel",
    "Windowed", "WindowLeft", "WindowTop", "WindowWidth", "WindowHeight", "ForHost"};
// A window's corner lies within this distance of the primary monitor's.
constexpr LONG kFarthestCorner = 32767;

// What a record holds: the choice, and the host's place it stands for.
struct Record {
  DisplayChoice choice;
  WCHAR forHost[MAX_PATH];
};

// The text is a slice without a closing zero, so its length is checked and passed on; the
// invariant locale keeps the case folding independent of the user's language.
bool SameText(const char* text, DWORD length, const char* word) {
  return static_cast<DWORD>(lstrlenA(word)) == length &&
         CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, text, length, word, length) ==
             CSTR_EQUAL;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 'digits' hex digits at text, as a number.
bool ParseHex(const char* text, int digits, DWORD* value) {
  // Each digit moves the earlier ones up four bits: "1F" gives 1, then 16 + 15 = 31. Eight digits
  // fill a DWORD exactly; more would push the first ones out.
  DWORD result = 0;
  for (int i = 0; i < digits; ++i) {
    int digit = HexDigit(text[i]);
    if (digit < 0) return false;
    result = (result << 4) | static_cast<DWORD>(digit);
  }
  *value = result;
  return true;
}

// {xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}, as the registry writes GUIDs.
bool ParseGuid(const char* text, DWORD length, GUID* out) {
  // The length is tested first, so that the fixed positions below all lie within the text: 32
  // digits, 4 hyphens and 2 braces make 38.
  if (length != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-') {
    return false;
  }
  GUID guid = {};
  DWORD part = 0;
  if (!ParseHex(text + 1, 8, &part)) return false;
  guid.Data1 = part;
  if (!ParseHex(text + 10, 4, &part)) return false;
  guid.Data2 = static_cast<WORD>(part);
  if (!ParseHex(text + 15, 4, &part)) return false;
  guid.Data3 = static_cast<WORD>(part);
  // Where each byte's two digits start; the step from 22 to 25 passes over the hyphen at 24.
  const int byteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ParseHex(text + byteAt[i], 2, &part)) return false;
    guid.Data4[i] = static_cast<BYTE>(part);
  }
  *out = guid;
  return true;
}

// Decimal digits only, no sign, at most five of them.
bool ParseNumber(const char* text, DWORD length, DWORD* out) {
  // Five digits give at most 99999, which cannot overflow. Leading zeros count too, so "000800" is
  // refused.
  if (length == 0 || length > 5) return false;
  DWORD value = 0;
  for (DWORD i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + static_cast<DWORD>(text[i] - '0');
  }
  *out = value;
  return true;
}

// An optional minus and at most five digits, within kFarthestCorner.
bool ParseSigned(const char* text, DWORD length, LONG* out) {
  const bool negative = length > 0 && text[0] == '-';
  DWORD magnitude = 0;
  if (!ParseNumber(text + (negative ? 1 : 0), length - (negative ? 1 : 0), &magnitude) ||
      magnitude > static_cast<DWORD>(kFarthestCorner)) {
    return false;
  }
  *out = negative ? -static_cast<LONG>(magnitude) : static_cast<LONG>(magnitude);
  return true;
}

bool ParseValue(Key key, const char* value, DWORD length, Record* record) {
  DisplayChoice* choice = &record->choice;
  switch (key) {
    case KEY_DRIVER:
      choice->primaryDriver = SameText(value, length, "primary");
      return choice->primaryDriver || ParseGuid(value, length, &choice->driverGuid);
    case KEY_DRIVER_NAME:
      if (length == 0 || length >= DISPLAY_CHOICE_NAME_SIZE) return false;
      CopyMemory(choice->driverName, value, length);
      choice->driverName[length] = '\0';
      return true;
    case KEY_DEVICE:
      return ParseGuid(value, length, &choice->deviceGuid);
    case KEY_WIDTH:
      return ParseNumber(value, length, &choice->width) && choice->width >= 1 &&
             choice->width <= kLargestSide;
    case KEY_HEIGHT:
      return ParseNumber(value, length, &choice->height) && choice->height >= 1 &&
             choice->height <= kLargestSide;
    case KEY_BITS:
      return ParseNumber(value, length, &choice->bitsPerPixel) &&
             (choice->bitsPerPixel == 8 || choice->bitsPerPixel == 16 ||
              choice->bitsPerPixel == 24 || choice->bitsPerPixel == 32);
    case KEY_WINDOWED: {
      DWORD windowed = 0;
      if (!ParseNumber(value, length, &windowed) || windowed > 1) return false;
      choice->windowed = windowed == 1;
      return true;
    }
    case KEY_WINDOW_LEFT:
      return ParseSigned(value, length, &choice->windowLeft);
    case KEY_WINDOW_TOP:
      return ParseSigned(value, length, &choice->windowTop);
    // The size as written; the window holds it to what the desktop allows.
    case KEY_WINDOW_WIDTH:
      return ParseNumber(value, length, &choice->windowWidth) && choice->windowWidth >= 1 &&
             choice->windowWidth <= kLargestSide;
    case KEY_WINDOW_HEIGHT:
      return ParseNumber(value, length, &choice->windowHeight) && choice->windowHeight >= 1 &&
             choice->windowHeight <= kLargestSide;
    case KEY_FOR_HOST: {
      // UTF-8, as the writer puts it; a path that does not convert whole,
      // or does not fit, is damage.
      if (length == 0) return false;
      constexpr int kRoom = sizeof(record->forHost) / sizeof(record->forHost[0]) - 1;
      const int wide = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, value,
                                           static_cast<int>(length), record->forHost, kRoom);
      if (wide <= 0) return false;
      record->forHost[wide] = L'\0';
      return true;
    }
    default:
      return false;
  }
}

// One line without its line end: a comment, a section, or key=value.
// 'inSection' tells whether the lines belong to [Display]; 'seen' counts
// the keys met there.
bool ParseLine(const char* line, DWORD length, bool* inSection, bool* seen, Record* record) {
  if (length == 0 || line[0] == ';' || line[0] == '#') return true;
  if (line[0] == '[') {
    *inSection = SameText(line, length, kSection);
    return true;
  }
  if (!*inSection) return true;
  DWORD equals = 0;
  while (equals < length && line[equals] != '=') ++equals;
  if (equals == length) return false;
  for (int key = 0; key < KEY_COUNT; ++key) {
    if (!SameText(line, equals, kKeyNames[key])) continue;
    if (seen[key]) return false;
    seen[key] = true;
    return ParseValue(static_cast<Key>(key), line + equals + 1, length - equals - 1, record);
  }
  return true;  // a key of a later version is passed over
}

HANDLE OpenForReading(const WCHAR* path) {
  return g_platform.CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool ParseSettings(const char* text, DWORD length, DisplayChoice* out, WCHAR* forHost) {
  // The writer ends every line: a text that does not end with one was cut.
  if (text == nullptr || length == 0 || length > SETTINGS_READ_LIMIT || text[length - 1] != '\n') {
    return false;
  }
  for (DWORD i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 && c != '\r' && c != '\n' && c != '\t') return false;
  }

  Record record = {};
  bool seen[KEY_COUNT] = {};
  bool inSection = false;
  DWORD start = 0;
  while (start < length) {
    DWORD end = start;
    while (text[end] != '\n') ++end;
    DWORD lineLength = end - start;
    if (lineLength > 0 && text[end - 1] == '\r') --lineLength;
    if (!ParseLine(text + start, lineLength, &inSection, seen, &record)) return false;
    start = end + 1;
  }
  for (int key = 0; key < KEY_REQUIRED; ++key) {
    if (!seen[key]) return false;
  }
  for (int key = KEY_REQUIRED; key < KEY_FOR_HOST; ++key) {
    if (seen[key] != seen[KEY_REQUIRED]) return false;
  }
  if (record.choice.primaryDriver) record.choice.driverGuid = GUID{};
  *out = record.choice;
  if (forHost != nullptr) lstrcpyW(forHost, record.forHost);
  return true;
}

DWORD FormatSettings(const DisplayChoice& choice, char* buffer, DWORD size, const WCHAR* forHost) {
  char driver[40] = "primary";
  char device[40];
  const GUID* guids[2] = {&choice.driverGuid, &choice.deviceGuid};
  char* texts[2] = {driver, device};
  for (int i = choice.primaryDriver ? 1 : 0; i < 2; ++i) {
    const GUID& g = *guids[i];
    wsprintfA(texts[i], "{%08lX-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2,
              g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5],
              g.Data4[6], g.Data4[7]);
  }
  // wsprintfA writes at most 1024 characters; the name is shorter than 64.
  char text[1024];
  const int length = wsprintfA(text,
                               "; Zarn plug-in: the display kept from the last change. Delete this "
                               "file to start with the default display again.\r\n"
                               "[Display]\r\nDriver=%s\r\nDriverName=%s\r\nDevice=%s\r\n"
                               "Width=%lu\r\nHeight=%lu\r\nBitsPerPixel=%lu\r\n",
                               driver, choice.driverName, device, choice.width, choice.height,
                               choice.bitsPerPixel);
  if (length <= 0) return 0;
  DWORD choiceLength = static_cast<DWORD>(length);
  // The window's lines once it has a place.
  if (choice.windowWidth != 0 && choice.windowHeight != 0) {
    const int more = wsprintfA(text + choiceLength,
                               "Windowed=%d\r\nWindowLeft=%ld\r\nWindowTop=%ld\r\nWindowWidth=%lu\r\n"
                               "WindowHeight=%lu\r\n",
                               choice.windowed ? 1 : 0, choice.windowLeft, choice.windowTop,
                               choice.windowWidth, choice.windowHeight);
    if (more <= 0) return 0;
    choiceLength += static_cast<DWORD>(more);
  }
  // The host's place, in UTF-8 (three bytes at most for each of its
  // characters), on a line of its own after the rest.
  char host[3 * MAX_PATH + 16] = "";
  int hostLength = 0;
  if (forHost != nullptr && forHost[0] != L'\0') {
    lstrcpyA(host, "ForHost=");
    const int converted = WideCharToMultiByte(CP_UTF8, 0, forHost, -1, host + 8, 3 * MAX_PATH,
                                              nullptr, nullptr);
    if (converted == 0) return 0;
    lstrcatA(host, "\r\n");
    hostLength = lstrlenA(host);
  }
  const DWORD total = choiceLength + static_cast<DWORD>(hostLength);
  if (total >= size) return 0;
  CopyMemory(buffer, text, choiceLength);
  CopyMemory(buffer + choiceLength, host, static_cast<DWORD>(hostLength) + 1);
  return total;
}

bool ReadSettingsFile(const WCHAR* path, DisplayChoice* out, WCHAR* forHost) {
  HANDLE file = OpenForReading(path);
  if (file == INVALID_HANDLE_VALUE) return false;
  // A pipe or device of that name could keep a read waiting for good.
  if (GetFileType(file) != FILE_TYPE_DISK) {
    CloseHandle(file);
    return false;
  }
  // One byte more than a record may have: a file that fills it is too long.
  char text[SETTINGS_READ_LIMIT + 1];
  DWORD total = 0;
  bool readable = true;
  while (total < sizeof(text)) {
    DWORD got = 0;
    if (!g_platform.ReadFile(file, text + total, sizeof(text) - total, &got, nullptr)) {
      readable = false;
      break;
    }
    if (got == 0) break;
    total += got;
  }
  CloseHandle(file);
  return readable && ParseSettings(text, total, out, forHost);
}

bool WriteSettingsFile(const WCHAR* path, const DisplayChoice& choice, const WCHAR* forHost) {
  char text[2048];
  const DWORD length = FormatSettings(choice, text, sizeof(text), forHost);
  WCHAR beside[MAX_PATH];
  if (length == 0 || lstrlenW(path) + lstrlenW(SETTINGS_BESIDE_SUFFIX) >= MAX_PATH) return false;
  lstrcpyW(beside, path);
  lstrcatW(beside, SETTINGS_BESIDE_SUFFIX);

  // The folder of the file (the last level only: its parent is the host's
  // or the user's own folder, which exists). A name without a folder would
  // be written wherever the process happens to run: none is.
  WCHAR folder[MAX_PATH];
  lstrcpyW(folder, path);
  WCHAR* slash = folder + lstrlenW(folder);
  while (slash > folder && *slash != L'\\') --slash;
  if (slash == folder) return false;
  *slash = L'\0';
  CreateDirectoryW(folder, nullptr);

  HANDLE file = g_platform.CreateFileW(beside, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool whole = g_platform.WriteFile(file, text, length, &written, nullptr) &&
                     written == length && FlushFileBuffers(file);
  CloseHandle(file);
  if (!whole ||
      !g_platform.MoveFileExW(beside, path, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    DeleteFileW(beside);
    return false;
  }
  return true;
}
