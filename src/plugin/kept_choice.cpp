#include "plugin/kept_choice.h"

#include <shlobj.h>

#include "base/platform.h"
#include "catalogue/display_choice.h"
#include "d3dcontext/context.h"
#include "plugin/settings_file.h"

namespace {

// The file of this start-up, and what it is known to hold: the choice read
// from it or last written to it.
char g_keptPath[MAX_PATH] = "";
DisplayChoice g_keptChoice = {};
bool g_haveKept = false;

// Copies a zero-terminated text at an address the host gave, reading no
// further than 'size' bytes and never faulting: ReadProcessMemory on our own
// process fails where an access would. The text is read a page at a time,
// so that a text ending just before an unreadable page is still found.
bool CopyHostText(const char* text, char* out, DWORD size) {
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
    for (DWORD i = copied; i < copied + chunk; ++i) {
      if (out[i] == '\0') return true;
    }
    copied += chunk;
  }
  return false;
}

bool JoinPath(char* path, DWORD size, const char* folder, const char* file) {
  DWORD folderLength = static_cast<DWORD>(lstrlenA(folder));
  while (folderLength > 0 && folder[folderLength - 1] == '\\') --folderLength;
  if (folderLength == 0 || folderLength + lstrlenA(file) >= size) return false;
  CopyMemory(path, folder, folderLength);
  lstrcpyA(path + folderLength, file);
  return true;
}

bool HostFolder(HWND hostWindow, char* folder) {
  if (hostWindow == nullptr) return false;
  DWORD_PTR answer = 0;
  // A host that is hung, or busy for longer than the bound, gets no wait.
  if (g_platform.SendMessageTimeoutA(hostWindow, WM_USER, 0, HOST_QUERY_INI_FOLDER,
                                     SMTO_ABORTIFHUNG, HOST_QUERY_TIMEOUT_MS, &answer) == 0) {
    return false;
  }
  // The answers 0 and 1 ("not known") lie in the first 64 KB of the address
  // space, which is never mapped: the read below refuses them as it refuses
  // any address that cannot be read.
  return CopyHostText(reinterpret_cast<const char*>(answer), folder, MAX_PATH);
}

}  // namespace

bool KeptChoicePath(HWND hostWindow, char* path, DWORD size) {
  char folder[MAX_PATH];
  path[0] = '\0';
  if (HostFolder(hostWindow, folder) && JoinPath(path, size, folder, KEPT_HOST_FILE)) return true;
  // Never the plug-in's own folder: under Program Files it is not writable.
  if (SUCCEEDED(g_platform.SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT,
                                            folder)) &&
      JoinPath(path, size, folder, KEPT_USER_FILE)) {
    return true;
  }
  path[0] = '\0';
  return false;
}

void UseKeptChoice(HWND hostWindow, D3DContext* context) {
  g_haveKept = KeptChoicePath(hostWindow, g_keptPath, sizeof(g_keptPath)) &&
               ReadSettingsFile(g_keptPath, &g_keptChoice);
  context->firstChoice = g_haveKept ? &g_keptChoice : nullptr;
  context->choiceChanged = KeepChoice;
}

void KeepChoice(const D3DContext* context) {
  DisplayChoice choice;
  if (g_keptPath[0] == '\0' ||
      !DescribeDisplayChoice(context->driverInfo, context->deviceInfo, context->modeInfo,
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
  if (!WriteSettingsFile(g_keptPath, choice)) return;
  g_keptChoice = choice;
  g_haveKept = true;
}
