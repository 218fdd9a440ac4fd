// The installer's editor of the player's winamp.ini, run by the setup
// program and the uninstaller from their temporary folder:
//
//   zarn_ini check INI               whether INI can be edited
//   zarn_ini set INI OLDSTATE STATE  makes this plug-in the visualization
//   zarn_ini restore INI STATE       puts back what 'set' found
//
// The file is edited as bytes: every line but the two keys' lines stays as
// it was, with its own line end, whatever its encoding. The player reads
// the file through the system's profile functions, so sections and keys are
// found as those functions find them (a UTF-8 byte-order mark, blanks
// around names and inside the brackets, names without case), and only the
// first [Winamp] section counts: the profile functions look a key up in the
// first section of a name and nowhere else.
//
// A change is never made in place. The file is held open against writers
// from the moment it is read until the new one has taken its place, so
// that what another program appends meanwhile waits instead of being lost.
// The new file is written beside the old one and read back whole, then
// takes the old one's place, which stays as INI.zarn-old; it gets the old
// one's attributes and access list (ReplaceFile keeps them on Windows but
// not under Wine), and the two keys are then read back through the profile
// functions; where they do not say what was meant the old file is put
// back. 'set' leaves INI.zarn-old for the setup program, which deletes it
// once every other step has succeeded (or puts it back when one fails);
// 'restore' deletes it itself.
//
// STATE (beside the uninstaller) keeps what 'set' found: the keys' lines as
// bytes, what the profile functions read for them, and whether the file
// was made. OLDSTATE is an earlier install's state: a reinstall over this
// plug-in's own setting keeps it, so that the uninstaller still puts back
// the setting from before the first install.
//
// Whoever can write the Plugins folder can write STATE, so 'restore' acts
// only on what it proves: INI is the file the uninstaller resolves itself
// (the state must name the same one), each line put back is one line of
// the key it stands for, and the file is deleted only when the state says
// 'set' made it and it holds nothing but the section's header again. A
// state that fails a check is ignored: the two lines are then removed where
// they still name this plug-in.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

enum ExitCode {
  kDone = 0,
  kNoFile = 1,         // check: no winamp.ini yet, its folder is there
  kNotThisPlugin = 3,  // restore: the visualization is another now
  kStateIgnored = 4,   // restore: the state proved nothing; the lines are removed
  kNoFolder = 10,      // the folder of winamp.ini is missing or a file
  kNotAFile = 11,      // winamp.ini is a folder
  kUtf16 = 12,         // the file is UTF-16 text
  kTooLarge = 13,
  kUnreadable = 14,
  kNotWritten = 15,   // the new file could not be written whole
  kNotReplaced = 16,  // the new file could not take the old one's place
  kReadBackDiffers = 17,
  kNotPutBack = 18,  // and the old file could not be put back
  kUsage = 19,
  kCrOnly = 20,  // the file's lines end in a CR alone
  kBusy = 21,    // another program kept the file open for writing
};

// Far above any settings file the player writes; reading and checking a
// file of this size takes well under a second.
constexpr unsigned long long kMaxIniBytes = 4ull * 1024 * 1024;

const char kNameKey[] = "visplugin_name";
const char kNumKey[] = "visplugin_num";
const char kNameLine[] = "visplugin_name=vis_zarn.dll";
const char kNumLine[] = "visplugin_num=0";
const wchar_t kAbsent[] = L"\x01";

// Blanks as the profile functions skip them around names and values.
bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == 0x1a;
}

bool SameName(const char* begin, const char* end, const char* name) {
  size_t length = std::strlen(name);
  if (static_cast<size_t>(end - begin) != length) return false;
  for (size_t i = 0; i < length; ++i) {
    char a = begin[i];
    if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
    if (a != name[i]) return false;
  }
  return true;
}

void Trim(const char** begin, const char** end) {
  while (*begin < *end && IsBlank(static_cast<unsigned char>(**begin))) ++*begin;
  while (*end > *begin && IsBlank(static_cast<unsigned char>((*end)[-1]))) --*end;
}

// One line of the file: its text and its line end ("\r\n", "\n" or none).
struct Line {
  size_t start, textEnd, end;
};

struct Parse {
  std::vector<Line> lines;
  int header = -1;  // the first [Winamp] section's header line
  int name = -1;    // the first line of each key in that section
  int num = -1;
};

enum class Kind { kOther, kHeader, kName, kNum };

Kind Classify(const std::string& bytes, const Line& line, bool first, bool* winamp) {
  const char* begin = bytes.data() + line.start;
  const char* end = bytes.data() + line.textEnd;
  if (first && end - begin >= 3 && std::memcmp(begin, "\xef\xbb\xbf", 3) == 0) begin += 3;
  Trim(&begin, &end);
  if (begin == end) return Kind::kOther;
  if (*begin == '[') {
    const char* close = end;
    while (close > begin + 1 && close[-1] != ']') --close;
    if (close == begin + 1) return Kind::kOther;  // no closing bracket
    const char* nameBegin = begin + 1;
    const char* nameEnd = close - 1;
    Trim(&nameBegin, &nameEnd);
    *winamp = SameName(nameBegin, nameEnd, "winamp");
    return Kind::kHeader;
  }
  const char* equals = static_cast<const char*>(std::memchr(begin, '=', end - begin));
  const char* keyEnd = equals != nullptr ? equals : end;
  Trim(&begin, &keyEnd);
  if (SameName(begin, keyEnd, kNameKey)) return Kind::kName;
  if (SameName(begin, keyEnd, kNumKey)) return Kind::kNum;
  return Kind::kOther;
}

Parse ParseIni(const std::string& bytes) {
  Parse parse;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t newline = bytes.find('\n', at);
    Line line;
    line.start = at;
    if (newline == std::string::npos) {
      line.textEnd = line.end = bytes.size();
    } else {
      line.end = newline + 1;
      line.textEnd = newline > at && bytes[newline - 1] == '\r' ? newline - 1 : newline;
    }
    parse.lines.push_back(line);
    at = line.end;
  }
  bool inSection = false;
  for (size_t i = 0; i < parse.lines.size(); ++i) {
    bool winamp = false;
    Kind kind = Classify(bytes, parse.lines[i], i == 0, &winamp);
    if (kind == Kind::kHeader) {
      if (inSection) break;  // only the first [Winamp] section counts
      if (winamp) {
        inSection = true;
        parse.header = static_cast<int>(i);
      }
    } else if (inSection && kind == Kind::kName && parse.name < 0) {
      parse.name = static_cast<int>(i);
    } else if (inSection && kind == Kind::kNum && parse.num < 0) {
      parse.num = static_cast<int>(i);
    }
  }
  return parse;
}

std::string LineEnd(const std::string& bytes, const Line& line) {
  return bytes.substr(line.textEnd, line.end - line.textEnd);
}

// The file with the name and num lines replaced by 'nameLine' and 'numLine'
// (nullptr: the line goes), keys that are absent added after the header,
// and the section added at the end where there is none.
std::string Rewrite(const std::string& bytes, const Parse& parse, const std::string* nameLine,
                    const std::string* numLine) {
  std::string out;
  std::string added;
  std::string addedEnd = "\r\n";
  if (parse.header >= 0) {
    addedEnd = LineEnd(bytes, parse.lines[parse.header]);
    if (addedEnd.empty()) addedEnd = "\r\n";
  }
  if (parse.name < 0 && nameLine != nullptr) added += *nameLine + addedEnd;
  if (parse.num < 0 && numLine != nullptr) added += *numLine + addedEnd;
  for (size_t i = 0; i < parse.lines.size(); ++i) {
    const Line& line = parse.lines[i];
    int index = static_cast<int>(i);
    if (index == parse.name || index == parse.num) {
      const std::string* replacement = index == parse.name ? nameLine : numLine;
      if (replacement != nullptr) out += *replacement + LineEnd(bytes, line);
      continue;
    }
    out.append(bytes, line.start, line.end - line.start);
    if (index == parse.header && !added.empty()) {
      if (line.end == line.textEnd) out += addedEnd;
      out += added;
    }
  }
  if (parse.header < 0 && (nameLine != nullptr || numLine != nullptr)) {
    if (!out.empty() && out.back() != '\n') out += "\r\n";
    out += "[Winamp]\r\n" + added;
  }
  return out;
}

std::wstring Widen(const char* text) {
  int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, &wide[0], length);
  return wide;
}

std::string Narrow(const std::wstring& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(length > 0 ? length - 1 : 0, '\0');
  if (length > 1) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
  }
  return text;
}

// The whole file, when it holds at most 'limit' bytes.
bool ReadAll(const std::wstring& path, std::string* bytes,
             unsigned long long limit = kMaxIniBytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  LARGE_INTEGER size;
  bool ok = GetFileSizeEx(file, &size) && static_cast<unsigned long long>(size.QuadPart) <= limit;
  if (ok) {
    bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    ok = bytes->empty() ||
         (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
          read == bytes->size());
  }
  CloseHandle(file);
  return ok;
}

// Writes 'bytes' to a new file and reads it back: true only when the file
// holds them whole (a full disk fails here).
bool WriteWhole(const std::wstring& path, const std::string& bytes) {
  HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  bool ok = bytes.empty() ||
            (WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
             written == bytes.size());
  ok = FlushFileBuffers(file) && ok;
  ok = CloseHandle(file) && ok;
  std::string back;
  ok = ok && ReadAll(path, &back, bytes.size()) && back == bytes;
  if (!ok) DeleteFileW(path.c_str());
  return ok;
}

// What check says of 'ini', with its bytes in 'bytes' when it is a file.
// A file that 'set' made from one of the largest allowed may be that much
// larger, and is still put back.
constexpr unsigned long long kSetGrowth = 4096;

int Inspect(const std::wstring& ini, std::string* bytes, unsigned long long limit = kMaxIniBytes) {
  size_t slash = ini.find_last_of(L"\\/");
  if (slash != std::wstring::npos && slash > 0) {
    std::wstring folder = ini.substr(0, slash);
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return kNoFolder;
    }
  }
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(ini.c_str(), GetFileExInfoStandard, &data)) {
    DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND ? kNoFile : kUnreadable;
  }
  if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return kNotAFile;
  unsigned long long size =
      (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  if (size > limit) return kTooLarge;
  if (!ReadAll(ini, bytes, limit)) return kUnreadable;
  if (bytes->size() >= 2 && ((*bytes)[0] == '\xff' && (*bytes)[1] == '\xfe')) return kUtf16;
  if (bytes->size() >= 2 && ((*bytes)[0] == '\xfe' && (*bytes)[1] == '\xff')) return kUtf16;
  // The profile functions end a line at a CR as at an LF; this editor keeps
  // each line's own end and splits at LF only. A file with a lone CR among
  // LF lines is caught by the read-back.
  if (bytes->find('\r') != std::string::npos && bytes->find('\n') == std::string::npos) {
    return kCrOnly;
  }
  return kDone;
}

// The file held open for reading with writers kept out (deleting and
// renaming stay allowed, for the replacement), and its bytes read through
// that handle. Another program's open handle for writing is waited out a
// few times.
HANDLE OpenLocked(const std::wstring& ini, std::string* bytes, int* error) {
  for (int attempt = 0; attempt < 10; ++attempt) {
    HANDLE file = CreateFileW(ini.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      if (GetLastError() != ERROR_SHARING_VIOLATION) break;
      Sleep(100);
      continue;
    }
    LARGE_INTEGER size;
    DWORD read = 0;
    bool ok = GetFileSizeEx(file, &size) &&
              static_cast<unsigned long long>(size.QuadPart) <= kMaxIniBytes + kSetGrowth;
    if (ok) {
      bytes->assign(static_cast<size_t>(size.QuadPart), '\0');
      ok = bytes->empty() ||
           (ReadFile(file, &(*bytes)[0], static_cast<DWORD>(bytes->size()), &read, nullptr) &&
            read == bytes->size());
    }
    if (ok) return file;
    CloseHandle(file);
    *error = kUnreadable;
    return INVALID_HANDLE_VALUE;
  }
  *error = GetLastError() == ERROR_SHARING_VIOLATION ? kBusy : kUnreadable;
  return INVALID_HANDLE_VALUE;
}

// The folder's full long name as the system resolves it, so that an 8.3
// name, ".." or "\.\" and another case name the same file.
std::wstring Canonical(const std::wstring& path) {
  wchar_t full[MAX_PATH * 2];
  DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH * 2, full, nullptr);
  if (length == 0 || length >= MAX_PATH * 2) return path;
  wchar_t longer[MAX_PATH * 2];
  length = GetLongPathNameW(full, longer, MAX_PATH * 2);
  return length > 0 && length < MAX_PATH * 2 ? longer : full;
}

// What the profile functions read for a key of the [Winamp] section.
std::wstring ReadKey(const std::wstring& ini, const char* key) {
  wchar_t value[4096];
  GetPrivateProfileStringW(L"Winamp", Widen(key).c_str(), kAbsent, value, 4096, ini.c_str());
  return value;
}

struct State {
  std::string path;  // the ini, UTF-8
  bool added = false;
  bool hasName = false, hasNum = false;
  std::string nameLine, numLine;
  std::string readName, readNum;  // UTF-8
};

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (unsigned char c : bytes) {
    text += kDigits[c >> 4];
    text += kDigits[c & 15];
  }
  return text;
}

bool Unhex(const std::string& text, std::string* bytes) {
  bytes->clear();
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    unsigned value = 0;
    if (std::sscanf(text.c_str() + i, "%2x", &value) != 1) return false;
    *bytes += static_cast<char>(value);
  }
  return true;
}

std::string StateText(const State& state) {
  std::string text = "zarn-ini-state\r\n";
  text += "path " + Hex(state.path) + "\r\n";
  text += std::string("added ") + (state.added ? "1" : "0") + "\r\n";
  text += "nameline " + (state.hasName ? Hex(state.nameLine) : "-") + "\r\n";
  text += "numline " + (state.hasNum ? Hex(state.numLine) : "-") + "\r\n";
  text += "readname " + Hex(state.readName) + "\r\n";
  text += "readnum " + Hex(state.readNum) + "\r\n";
  return text;
}

bool ReadState(const std::wstring& path, State* state) {
  std::string text;
  if (!ReadAll(path, &text)) return false;
  std::vector<std::string> fields;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos) return false;
    fields.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  const char* kNames[] = {"path ", "added ", "nameline ", "numline ", "readname ", "readnum "};
  if (fields.size() != 7 || fields[0] != "zarn-ini-state") return false;
  std::string value[6];
  for (int i = 0; i < 6; ++i) {
    size_t length = std::strlen(kNames[i]);
    if (fields[i + 1].compare(0, length, kNames[i]) != 0) return false;
    value[i] = fields[i + 1].substr(length);
  }
  state->added = value[1] == "1";
  state->hasName = value[2] != "-";
  state->hasNum = value[3] != "-";
  return Unhex(value[0], &state->path) && (!state->hasName || Unhex(value[2], &state->nameLine)) &&
         (!state->hasNum || Unhex(value[3], &state->numLine)) &&
         Unhex(value[4], &state->readName) && Unhex(value[5], &state->readNum);
}

bool NamesThisPlugin(const std::string& bytes, const Parse& parse) {
  if (parse.name < 0) return false;
  const Line& line = parse.lines[parse.name];
  const char* begin = bytes.data() + line.start;
  const char* end = bytes.data() + line.textEnd;
  const char* equals = static_cast<const char*>(std::memchr(begin, '=', end - begin));
  if (equals == nullptr) return false;
  begin = equals + 1;
  Trim(&begin, &end);
  return SameName(begin, end, "vis_zarn.dll");
}

bool SamePath(const std::string& a, const std::wstring& b) {
  return CompareStringOrdinal(Canonical(Widen(a.c_str())).c_str(), -1, Canonical(b).c_str(), -1,
                              TRUE) == CSTR_EQUAL;
}

// One line: no line end and no NUL inside.
bool OneLine(const std::string& text) {
  return text.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// What a line of a section is: a header, one of the two keys, or other.
Kind KindOfLine(const std::string& text) {
  Line line = {0, text.size(), text.size()};
  bool winamp = false;
  return Classify(text, line, false, &winamp);
}

// Whether a state proves what it says about 'ini': it names that file, and
// each line it would put back is one line of the key it stands for.
bool Proves(const State& state, const std::wstring& ini) {
  if (!SamePath(state.path, ini)) return false;
  if (state.hasName && (!OneLine(state.nameLine) || KindOfLine(state.nameLine) != Kind::kName)) {
    return false;
  }
  if (state.hasNum && (!OneLine(state.numLine) || KindOfLine(state.numLine) != Kind::kNum)) {
    return false;
  }
  return OneLine(state.readName) && OneLine(state.readNum);
}

// Gives 'ini' the attributes and the access list of 'from' where they
// differ; true when the attributes then read the same.
bool KeepAttributes(const std::wstring& from, const std::wstring& ini) {
  DWORD attributes = GetFileAttributesW(from.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  const SECURITY_INFORMATION kWhat = DACL_SECURITY_INFORMATION;
  std::string old, now;
  for (auto [path, descriptor] : {std::make_pair(&from, &old), std::make_pair(&ini, &now)}) {
    DWORD size = 0;
    GetFileSecurityW(path->c_str(), kWhat, nullptr, 0, &size);
    descriptor->assign(size, '\0');
    if (size == 0 || !GetFileSecurityW(path->c_str(), kWhat, &(*descriptor)[0], size, &size)) {
      descriptor->clear();
    }
  }
  // Set only where it differs: under Wine an access list maps back to a
  // file mode, and the mode a new file got is the closest to the old one
  // whenever the two lists read the same.
  if (!old.empty() && old != now && !SetFileSecurityW(ini.c_str(), kWhat, &old[0])) return false;
  SetFileAttributesW(ini.c_str(), attributes);
  return GetFileAttributesW(ini.c_str()) == attributes;
}

// Puts 'bytes' in place of 'ini' ('locked': the handle that keeps writers
// out, or none when there was no file; the old file stays as
// ini.zarn-old), then checks what the profile functions read for the two
// keys: 'name' and 'num', or, with 'name' empty, anything but this plug-in.
// Where that fails the old file is put back.
int Replace(const std::wstring& ini, HANDLE locked, const std::string& bytes,
            const std::wstring& name, const std::wstring& num) {
  bool existed = locked != INVALID_HANDLE_VALUE;
  std::wstring fresh = ini + L".zarn-new";
  std::wstring old = ini + L".zarn-old";
  if (!WriteWhole(fresh, bytes)) {
    if (existed) CloseHandle(locked);
    return kNotWritten;
  }
  if (existed) {
    DeleteFileW(old.c_str());
    bool replaced = ReplaceFileW(ini.c_str(), fresh.c_str(), old.c_str(), 0, nullptr, nullptr);
    CloseHandle(locked);
    if (!replaced) {
      DeleteFileW(fresh.c_str());
      return kNotReplaced;
    }
  } else if (!MoveFileW(fresh.c_str(), ini.c_str())) {
    DeleteFileW(fresh.c_str());
    return kNotReplaced;
  }
  bool kept = !existed || KeepAttributes(old, ini);
  // Drops the profile functions' cached copy of the old file.
  WritePrivateProfileStringW(nullptr, nullptr, nullptr, ini.c_str());
  std::wstring readName = ReadKey(ini, kNameKey);
  bool meant = name.empty() ? CompareStringOrdinal(readName.c_str(), -1, L"vis_zarn.dll", -1,
                                                   TRUE) != CSTR_EQUAL
                            : readName == name && ReadKey(ini, kNumKey) == num;
  if (kept && meant) return kDone;
  bool putBack = existed ? MoveFileExW(old.c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING) != 0
                         : DeleteFileW(ini.c_str()) != 0;
  if (!putBack) return kNotPutBack;
  return kept ? kReadBackDiffers : kNotReplaced;
}

// The file's bytes, read under the lock when it is there: kDone or kNoFile,
// or why it cannot be edited.
int Open(const std::wstring& ini, unsigned long long limit, std::string* bytes, HANDLE* locked) {
  *locked = INVALID_HANDLE_VALUE;
  int inspected = Inspect(ini, bytes, limit);
  if (inspected != kDone) return inspected;
  int error = kUnreadable;
  *locked = OpenLocked(ini, bytes, &error);
  if (*locked == INVALID_HANDLE_VALUE) return error;
  // What the lock read is what is edited; it is checked as the first read.
  if (bytes->size() > limit) {
    CloseHandle(*locked);
    return kTooLarge;
  }
  return kDone;
}

int Set(const std::wstring& ini, const std::wstring& oldState, const std::wstring& statePath) {
  std::string bytes;
  HANDLE locked;
  int opened = Open(ini, kMaxIniBytes, &bytes, &locked);
  if (opened != kDone && opened != kNoFile) return opened;
  bool existed = opened == kDone;
  Parse parse = ParseIni(bytes);

  State state;
  State earlier;
  if (ReadState(oldState, &earlier) && Proves(earlier, ini) && NamesThisPlugin(bytes, parse)) {
    state = earlier;
  } else {
    state.path = Narrow(Canonical(ini));
    state.added = !existed;
    state.hasName = parse.name >= 0;
    state.hasNum = parse.num >= 0;
    if (state.hasName) {
      const Line& line = parse.lines[parse.name];
      state.nameLine = bytes.substr(line.start, line.textEnd - line.start);
    }
    if (state.hasNum) {
      const Line& line = parse.lines[parse.num];
      state.numLine = bytes.substr(line.start, line.textEnd - line.start);
    }
    state.readName = existed ? Narrow(ReadKey(ini, kNameKey)) : Narrow(kAbsent);
    state.readNum = existed ? Narrow(ReadKey(ini, kNumKey)) : Narrow(kAbsent);
  }
  if (!WriteWhole(statePath, StateText(state))) {
    if (existed) CloseHandle(locked);
    return kNotWritten;
  }

  std::string nameLine = kNameLine, numLine = kNumLine;
  int result =
      Replace(ini, locked, Rewrite(bytes, parse, &nameLine, &numLine), L"vis_zarn.dll", L"0");
  if (result != kDone) DeleteFileW(statePath.c_str());
  return result;
}

int Restore(const std::wstring& ini, const std::wstring& statePath) {
  State state;
  bool read = ReadState(statePath, &state);
  bool proven = read && Proves(state, ini);
  std::string bytes;
  HANDLE locked;
  int opened = Open(ini, kMaxIniBytes + kSetGrowth, &bytes, &locked);
  // Without a record there was nothing of this install's to put back in a
  // file that cannot be edited.
  if (opened == kNoFile) return kNotThisPlugin;
  if (opened != kDone) return read ? opened : kNotThisPlugin;
  Parse parse = ParseIni(bytes);
  if (!NamesThisPlugin(bytes, parse)) {
    CloseHandle(locked);
    return kNotThisPlugin;
  }
  if (!proven) {
    int result = Replace(ini, locked, Rewrite(bytes, parse, nullptr, nullptr), L"", L"");
    if (result == kDone) DeleteFileW((ini + L".zarn-old").c_str());
    return result == kDone ? kStateIgnored : result;
  }
  std::string restored = Rewrite(bytes, parse, state.hasName ? &state.nameLine : nullptr,
                                 state.hasNum ? &state.numLine : nullptr);
  if (state.added && restored == "[Winamp]\r\n") {
    // The file the setup program made, holding nothing else.
    CloseHandle(locked);
    return DeleteFileW(ini.c_str()) ? kDone : kNotReplaced;
  }
  int result =
      Replace(ini, locked, restored, Widen(state.readName.c_str()), Widen(state.readNum.c_str()));
  if (result == kDone) DeleteFileW((ini + L".zarn-old").c_str());
  return result;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 3 && std::wcscmp(argv[1], L"check") == 0) {
    std::string bytes;
    return Inspect(argv[2], &bytes);
  }
  if (argc == 5 && std::wcscmp(argv[1], L"set") == 0) return Set(argv[2], argv[3], argv[4]);
  if (argc == 4 && std::wcscmp(argv[1], L"restore") == 0) return Restore(argv[2], argv[3]);
  std::fprintf(stderr, "usage: zarn_ini check INI | set INI OLDSTATE STATE | restore INI STATE\n");
  return kUsage;
}
