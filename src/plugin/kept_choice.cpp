#include "plugin/kept_choice.h"

#include <shlobj.h>

#include "base/platform.h"
#include "catalogue/display_choice.h"
#include "d3dcontext/context.h"
#include "diag/log.h"
#include "plugin/settings_file.h"

namespace {

// The level of the line that says a choice could not be kept: above the
// log's threshold, as the lines about a kept choice that is not offered.
constexpr DWORD KEPT_LOG_LEVEL = 6;

// The places of this start-up, and the choice known to be kept there: the
// one read at the start or last written.
KeptPlaces g_places = {};
DisplayChoice g_keptChoice = {};
bool g_haveKept = false;

// Copies a zero-terminated text of 'unit'-byte characters at an address
// the host gave, reading no further than 'size' bytes and never faulting:
// ReadProcessMemory on our own process fails where an access would. The
// text is read a page at a time, so that a text ending just before an
// unreadable page is still found.
bool CopyHostText(const BYTE* text, DWORD unit, BYTE* out, DWORD size) {
  constexpr UINT_PTR kPage = 4096;
  DWORD copied = 0;
  while (copied < size) {
    const UINT_PTR at = reinterpret_cast<UINT_PTR>(text) + copied;
    DWORD chunk = static_cast<DWORD>(kPage - at % kPage);
    if (chunk > size - copied) chunk = size - copied;
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), text + copied, out + copied, chunk, &got) ||
        got != chunk) {
      return false;
    }
    // A character may straddle two chunks: look at whole ones only.
    for (DWORD i = copied - copied % unit; i + unit <= copied + chunk; i += unit) {
      bool zero = true;
      for (DWORD k = 0; k < unit; ++k) zero = zero && out[i + k] == 0;
      if (zero) return true;
    }
    copied += chunk;
  }
  return false;
}

// The host's answer to one query, as a UTF-16 path.
bool AskHost(HWND hostWindow, LPARAM query, WCHAR* folder) {
  DWORD_PTR answer = 0;
  // A host that is hung, or busy for longer than the bound, gets no wait.
  if (g_platform.SendMessageTimeoutA(hostWindow, WM_USER, 0, query, SMTO_ABORTIFHUNG,
                                     HOST_QUERY_TIMEOUT_MS, &answer) == 0) {
    return false;
  }
  // The answers 0 and 1 ("not known") lie in the first 64 KB of the address
  // space, which is never mapped: the read below refuses them as it refuses
  // any address that cannot be read.
  const BYTE* text = reinterpret_cast<const BYTE*>(answer);
  if (query == HOST_QUERY_INI_FOLDER_WIDE) {
    return CopyHostText(text, sizeof(WCHAR), reinterpret_cast<BYTE*>(folder),
                        MAX_PATH * sizeof(WCHAR));
  }
  char ansi[MAX_PATH];
  return CopyHostText(text, 1, reinterpret_cast<BYTE*>(ansi), sizeof(ansi)) &&
         MultiByteToWideChar(CP_ACP, 0, ansi, -1, folder, MAX_PATH) > 0;
}

// A drive's whole path (C:\...) or a share's (\\server\share...): a path
// relative to a working folder would put the file wherever the host
// happens to run.
bool IsWholePath(const WCHAR* folder) {
  const WCHAR letter = static_cast<WCHAR>(folder[0] | 0x20);
  if (letter >= L'a' && letter <= L'z' && folder[1] == L':' && folder[2] == L'\\') return true;
  // Two backslashes alone never come here: JoinPath takes off the
  // backslashes that end a folder, and refuses it when nothing is left.
  return folder[0] == L'\\' && folder[1] == L'\\' && folder[2] != L'\\';
}

// The file's path in 'folder', with room left for the writer's name beside
// it; false (and 'path' left alone) when the folder is no whole path or the
// path would not fit.
bool JoinPath(WCHAR* path, DWORD size, const WCHAR* folder, const WCHAR* file) {
  DWORD folderLength = static_cast<DWORD>(lstrlenW(folder));
  while (folderLength > 0 && folder[folderLength - 1] == L'\\') --folderLength;
  if (folderLength == 0 || !IsWholePath(folder)) return false;
  const DWORD length = folderLength + static_cast<DWORD>(lstrlenW(file));
  if (length + static_cast<DWORD>(lstrlenW(SETTINGS_BESIDE_SUFFIX)) >= size) return false;
  CopyMemory(path, folder, folderLength * sizeof(WCHAR));
  lstrcpyW(path + folderLength, file);
  return true;
}

bool HostPlace(HWND hostWindow, WCHAR* path) {
  if (hostWindow == nullptr) return false;
  WCHAR folder[MAX_PATH];
  const LPARAM queries[] = {HOST_QUERY_INI_FOLDER_WIDE, HOST_QUERY_INI_FOLDER};
  for (LPARAM query : queries) {
    if (AskHost(hostWindow, query, folder)) return JoinPath(path, MAX_PATH, folder, KEPT_HOST_FILE_W);
  }
  return false;
}

bool UserPlace(WCHAR* path) {
  WCHAR folder[MAX_PATH];
  return SUCCEEDED(g_platform.SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr,
                                               SHGFP_TYPE_CURRENT, folder)) &&
         JoinPath(path, MAX_PATH, folder, KEPT_USER_FILE);
}

}  // namespace

void FindKeptPlaces(HWND hostWindow, KeptPlaces* places) {
  // Never the plug-in's own folder: under Program Files it is not writable.
  if (!HostPlace(hostWindow, places->host)) places->host[0] = L'\0';
  if (!UserPlace(places->user)) places->user[0] = L'\0';
}

void UseKeptChoice(HWND hostWindow, D3DContext* context) {
  FindKeptPlaces(hostWindow, &g_places);
  g_haveKept = false;
  // A place not to be had is an empty path, which neither reads nor writes.
  if (ReadSettingsFile(g_places.host, &g_keptChoice)) {
    g_haveKept = true;
  } else {
    // The user's place holds this host's choice when the host's place could
    // not be written (a folder the user may not write, a file of that
    // name); a record kept there for another host, or for none, is not
    // this one's.
    WCHAR forHost[MAX_PATH];
    if (ReadSettingsFile(g_places.user, &g_keptChoice, forHost) &&
        lstrcmpiW(forHost, g_places.host) == 0) {
      g_haveKept = true;
    }
  }
  context->firstChoice = g_haveKept ? &g_keptChoice : nullptr;
  context->choiceChanged = KeepChoice;
}

void KeepChoice(const D3DContext* context) {
  DisplayChoice choice;
  if (!DescribeDisplayChoice(context->driverInfo, context->deviceInfo, context->modeInfo,
                             &choice)) {
    return;
  }
  choice.windowed = context->IsWindowed();
  const RECT& place = context->windowPlace;
  if (place.right > place.left && place.bottom > place.top) {
    choice.windowLeft = place.left;
    choice.windowTop = place.top;
    choice.windowWidth = static_cast<DWORD>(place.right - place.left);
    choice.windowHeight = static_cast<DWORD>(place.bottom - place.top);
  }
  if (g_haveKept && SameDisplayChoice(choice, g_keptChoice)) return;
  if (!WriteSettingsFile(g_places.host, choice) &&
      !WriteSettingsFile(g_places.user, choice, g_places.host)) {
    LogPrintf(KEPT_LOG_LEVEL,
              "The display choice could not be kept: no settings file could be written (%ls, %ls)",
              g_places.host[0] != L'\0' ? g_places.host : L"no host folder",
              g_places.user[0] != L'\0' ? g_places.user : L"no application-data folder");
    return;
  }
  g_keptChoice = choice;
  g_haveKept = true;
}
