#include "installer_world.h"

#include <sddl.h>

#include <cstdio>
#include <cstdlib>

std::wstring Wide(const std::string& text) {
  // Passing -1 makes the count include the terminating null: "abc" gives 4, so the string gets 3
  // characters. A failed conversion gives 0 and ends as an empty string.
  int length = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
  std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
  if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, &wide[0], length);
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  int length = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string text(length > 0 ? length - 1 : 0, '\0');
  // The count is in bytes, not characters: "é" takes 2 plus the null, so length is 3 and text
  // holds 2. At length 1 there is only the null, hence nothing to convert.
  if (length > 1) {
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
  }
  return text;
}

bool ReadFileBytes(const std::string& path, std::string* bytes) {
  bytes->clear();
  FILE* file = _wfopen(Wide(path).c_str(), L"rb");
  if (file == nullptr) return false;
  char buffer[8192];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) bytes->append(buffer, n);
  std::fclose(file);
  return true;
}

bool WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* file = _wfopen(Wide(path).c_str(), L"wb");
  if (file == nullptr) return false;
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose comes first in the expression so that the file is closed even after a short write. It
  // also flushes buffered data, so its failure counts as a failed write.
  return std::fclose(file) == 0 && written;
}

// Folders have attributes too, so this is true for them as well.
bool FileExists(const std::string& path) {
  return GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Works depth first, because RemoveDirectoryW only removes an empty folder. A path that doesn't
// exist is left at once.
void RemoveTree(const std::string& path) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    // DeleteFileW refuses a read-only file, so that attribute is cleared first.
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(Wide(path).c_str());
    return;
  }
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(path + "\\*").c_str(), &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      std::string name = Utf8(found.cFileName);
      // Without this test the recursion would re-enter the same folder and climb into its parent,
      // deleting outside the tree.
      if (name != "." && name != "..") RemoveTree(path + "\\" + name);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  RemoveDirectoryW(Wide(path).c_str());
}

std::string Environment(const char* name) {
  char value[MAX_PATH];
  DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
  // For a value that doesn't fit, the call returns the size it needs, which is at least
  // sizeof(value). Unset, empty and too long values thus all give an empty string.
  return length > 0 && length < sizeof(value) ? std::string(value, length) : std::string();
}

namespace {

void AddToSnapshot(const std::string& path, Snapshot* snapshot) {
  DWORD attributes = GetFileAttributesW(Wide(path).c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    std::string bytes;
    ReadFileBytes(path, &bytes);
    (*snapshot)[path] =
        "file of " + std::to_string(bytes.size()) + " bytes, " + Attributes(path) + ": " + bytes;
    return;
  }
  (*snapshot)[path] = "folder, " + Attributes(path);
  WIN32_FIND_DATAW found;
  HANDLE search = FindFirstFileW(Wide(path + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    std::string name = Utf8(found.cFileName);
    if (name != "." && name != "..") AddToSnapshot(path + "\\" + name, snapshot);
  } while (FindNextFileW(search, &found));
  FindClose(search);
}

}  // namespace

std::string Attributes(const std::string& path) {
  char number[16];
  std::snprintf(number, sizeof(number), "0x%lx", GetFileAttributesW(Wide(path).c_str()));
  std::string text = std::string("attributes ") + number + ", ";
  DWORD size = 0;
  GetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, nullptr, 0, &size);
  std::string descriptor(size, '\0');
  wchar_t* sddl = nullptr;
  if (size == 0 ||
      !GetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, &descriptor[0], size,
                        &size) ||
      !ConvertSecurityDescriptorToStringSecurityDescriptorW(
          &descriptor[0], SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &sddl, nullptr)) {
    return text + "no access list";
  }
  text += Utf8(sddl);
  LocalFree(sddl);
  return text;
}

bool MakePrivate(const std::string& path, DWORD attributes) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  char buffer[256];
  DWORD size = 0;
  bool ok = GetTokenInformation(token, TokenUser, buffer, sizeof(buffer), &size) != 0;
  CloseHandle(token);
  wchar_t* user = nullptr;
  if (!ok || !ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, &user)) {
    return false;
  }
  std::wstring sddl = L"D:(A;;FA;;;SY)(A;;FA;;;" + std::wstring(user) + L")";
  LocalFree(user);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                            &descriptor, nullptr)) {
    return false;
  }
  ok = SetFileSecurityW(Wide(path).c_str(), DACL_SECURITY_INFORMATION, descriptor) != 0;
  LocalFree(descriptor);
  return ok && SetFileAttributesW(Wide(path).c_str(), attributes) != 0;
}

// A root that doesn't exist adds no entry, so one created later shows up as added. Entries are
// keyed by the path as spelled, so snapshots to be compared need the same spelling of their roots.
Snapshot TakeSnapshot(const std::vector<std::string>& roots) {
  Snapshot snapshot;
  for (const std::string& root : roots) AddToSnapshot(root, &snapshot);
  return snapshot;
}

// The first pass finds what is gone or changed, the second what is new. With a and b before, and a
// different b and c after, it reports a gone, b changed and c added.
std::string Differences(const Snapshot& before, const Snapshot& after) {
  std::string text;
  for (const auto& [path, what] : before) {
    auto other = after.find(path);
    if (other == after.end()) {
      text += "gone: " + path + "\n";
    } else if (other->second != what) {
      text += "changed: " + path + "\n";
    }
  }
  for (const auto& [path, what] : after) {
    if (before.find(path) == before.end()) text += "added: " + path + "\n";
  }
  return text;
}

bool RegistryKeyExists(HKEY root, const std::string& key) {
  HKEY handle;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  RegCloseKey(handle);
  return true;
}

bool ReadRegistryString(HKEY root, const std::string& key, const char* value, std::string* text) {
  wchar_t buffer[2048];
  DWORD size = sizeof(buffer), type = 0;
  HKEY handle;
  text->clear();
  if (RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  LONG result = RegQueryValueExW(handle, Wide(value).c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(handle);
  // Only plain REG_SZ is accepted; an expandable string counts as a failure, as does a value
  // larger than the buffer.
  if (result != ERROR_SUCCESS || type != REG_SZ) return false;
  // The size is in bytes and the stored null is optional. "ab" with its null has 6 bytes, so
  // length is 3 and then drops to 2.
  size_t length = size / sizeof(wchar_t);
  if (length > 0 && buffer[length - 1] == L'\0') --length;
  *text = Utf8(std::wstring(buffer, length));
  return true;
}

bool ReadRegistryDword(HKEY root, const std::string& key, const char* value, DWORD* number) {
  DWORD size = sizeof(*number), type = 0;
  HKEY handle;
  if (RegOpenKeyExA(root, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return false;
  LONG result =
      RegQueryValueExA(handle, value, nullptr, &type, reinterpret_cast<BYTE*>(number), &size);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS && type == REG_DWORD;
}

bool WriteRegistryString(HKEY root, const std::string& key, const char* value,
                         const std::string& text) {
  HKEY handle;
  if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle, nullptr) !=
      ERROR_SUCCESS) {
    return false;
  }
  // The size includes the terminating null, so "abc" is stored as 4 bytes.
  LONG result = RegSetValueExA(handle, value, 0, REG_SZ,
                               reinterpret_cast<const BYTE*>(text.c_str()), text.size() + 1);
  RegCloseKey(handle);
  return result == ERROR_SUCCESS;
}

void DeleteRegistryKey(HKEY root, const std::string& key) {
  // RegDeleteKeyA can't remove a key that has subkeys, so the tree goes first. Both results are
  // ignored, which makes a missing key acceptable.
  RegDeleteTreeA(root, key.c_str());
  RegDeleteKeyA(root, key.c_str());
}

std::string RegistryKeyText(HKEY root, const std::string& key) {
  HKEY handle;
  if (RegOpenKeyExW(root, Wide(key).c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "";
  std::map<std::string, std::string> values;
  for (DWORD index = 0;; ++index) {
    wchar_t name[256];
    BYTE data[4096];
    DWORD nameLength = 256, dataSize = sizeof(data), type = 0;
    if (RegEnumValueW(handle, index, name, &nameLength, nullptr, &type, data, &dataSize) !=
        ERROR_SUCCESS) {
      break;
    }
    std::string text = "type " + std::to_string(type) + ": ";
    if (type == REG_SZ) {
      text += Utf8(std::wstring(reinterpret_cast<wchar_t*>(data), dataSize / sizeof(wchar_t)));
    } else if (type == REG_DWORD && dataSize == 4) {
      text += std::to_string(*reinterpret_cast<DWORD*>(data));
    } else {
      text += std::string(reinterpret_cast<char*>(data), dataSize);
    }
    values[Utf8(std::wstring(name, nameLength))] = text;
  }
  RegCloseKey(handle);
  std::string text = "key\n";
  for (const auto& [name, value] : values) text += name + " = " + value + "\n";
  return text;
}

RunResult RunToEnd(const std::string& commandLine, DWORD timeoutMs, const std::string& folder) {
  RunResult result;
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  HANDLE port = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
  JOBOBJECT_ASSOCIATE_COMPLETION_PORT association = {job, port};
  if (job == nullptr || port == nullptr ||
      !SetInformationJobObject(job, JobObjectAssociateCompletionPortInformation, &association,
                               sizeof(association))) {
    result.error = "no job object with a completion port: " + std::to_string(GetLastError());
    if (job != nullptr) CloseHandle(job);
    if (port != nullptr) CloseHandle(port);
    return result;
  }
  STARTUPINFOW startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  std::wstring wide = Wide(commandLine);
  std::vector<wchar_t> line(wide.begin(), wide.end());
  line.push_back(L'\0');
  if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                      folder.empty() ? nullptr : Wide(folder).c_str(), &startup, &process)) {
    result.error = "CreateProcess failed: " + std::to_string(GetLastError());
    CloseHandle(port);
    CloseHandle(job);
    return result;
  }
  // In the job before it runs, so that whatever it starts is in it too.
  if (!AssignProcessToJobObject(job, process.hProcess)) {
    result.error = "AssignProcessToJobObject failed: " + std::to_string(GetLastError());
    TerminateProcess(process.hProcess, 99);
  } else {
    ResumeThread(process.hThread);
    ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
      ULONGLONG now = GetTickCount64();
      DWORD code = 0;
      ULONG_PTR key = 0;
      LPOVERLAPPED overlapped = nullptr;
      if (now >= deadline || !GetQueuedCompletionStatus(port, &code, &key, &overlapped,
                                                        static_cast<DWORD>(deadline - now))) {
        break;
      }
      if (code == JOB_OBJECT_MSG_ACTIVE_PROCESS_ZERO) {
        result.finished = true;
        break;
      }
    }
    if (!result.finished) TerminateJobObject(job, 99);
  }
  WaitForSingleObject(process.hProcess, 10000);
  GetExitCodeProcess(process.hProcess, &result.exitCode);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  CloseHandle(port);
  CloseHandle(job);
  return result;
}

bool HoldDesktop(std::string* error) {
  // Starts the desktop when there is none and waits (bounded, by Wine) until
  // its window is up; from then on this thread is one of its users.
  HWND desktop = GetDesktopWindow();
  DWORD owner = 0;
  if (desktop == nullptr || GetWindowThreadProcessId(desktop, &owner) == 0 || owner == 0) {
    *error = "no desktop window";
    return false;
  }
  HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, owner);
  // A process handle is signalled once the process ends, so a zero wait that times out means it is
  // still running.
  bool running = process != nullptr && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  if (process != nullptr) CloseHandle(process);
  if (!running) *error = "the desktop's process " + std::to_string(owner) + " has ended";
  return running;
}

bool RunningPlayer::Start(const std::string& exe, std::string* error) {
  const char* kEventName = "zarn_installer_test_player_ready";
  HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, kEventName);
  std::string command = "\"" + exe + "\" --window " + kEventName;
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  STARTUPINFOA startup = {};
  startup.cb = sizeof(startup);
  PROCESS_INFORMATION process = {};
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    *error = "CreateProcess failed: " + std::to_string(GetLastError());
    CloseHandle(ready);
    return false;
  }
  CloseHandle(process.hThread);
  process_ = process.hProcess;
  HANDLE either[2] = {ready, process_};
  DWORD woke = WaitForMultipleObjects(2, either, FALSE, 30000);
  CloseHandle(ready);
  if (woke != WAIT_OBJECT_0) {
    *error = woke == WAIT_OBJECT_0 + 1 ? "the stand-in player ended before its window was up"
                                       : "the stand-in player's window did not come up in 30 s";
    return false;
  }
  return true;
}

// True means the player ended without being killed, or that there was none; false means it had to
// be terminated.
bool RunningPlayer::Stop() {
  if (process_ == nullptr) return true;
  HWND window = FindWindowA("Winamp v1.x", nullptr);
  if (window != nullptr) PostMessageA(window, WM_CLOSE, 0, 0);
  bool ended = WaitForSingleObject(process_, 30000) == WAIT_OBJECT_0;
  if (!ended) {
    TerminateProcess(process_, 99);
    WaitForSingleObject(process_, 10000);
  }
  CloseHandle(process_);
  // Clearing the handle makes a second Stop, such as the destructor's, do nothing.
  process_ = nullptr;
  return ended;
}

RunningPlayer::~RunningPlayer() {
  Stop();
}

bool Appender::Start(const std::string& path, DWORD periodMs) {
  path_ = path;
  periodMs_ = periodMs;
  stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  thread_ = stop_ != nullptr ? CreateThread(nullptr, 0, Run, this, 0, nullptr) : nullptr;
  return thread_ != nullptr;
}

DWORD WINAPI Appender::Run(void* self) {
  Appender* appender = static_cast<Appender*>(self);
  std::wstring path = Wide(appender->path_);
  // Bounded: a minute of appends at most, whatever the test does.
  ULONGLONG deadline = GetTickCount64() + 60000;
  for (int n = 0; GetTickCount64() < deadline;) {
    std::string line = "appended" + std::to_string(n) + "=" + std::string(40, 'a') + "\r\n";
    HANDLE file = CreateFileW(path.c_str(), FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      DWORD written = 0;
      if (WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) &&
          written == line.size()) {
        appender->written_.push_back(line);
        ++n;
      }
      CloseHandle(file);
    }
    if (WaitForSingleObject(appender->stop_, appender->periodMs_) == WAIT_OBJECT_0) break;
  }
  return 0;
}

std::vector<std::string> Appender::Stop() {
  if (thread_ != nullptr) {
    SetEvent(stop_);
    WaitForSingleObject(thread_, 70000);
    CloseHandle(thread_);
    CloseHandle(stop_);
    thread_ = stop_ = nullptr;
  }
  return written_;
}

Appender::~Appender() {
  Stop();
}
