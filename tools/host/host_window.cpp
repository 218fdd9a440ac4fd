#include "host/host_window.h"

#include "plugin/kept_choice.h"
#include "plugin/settings_file.h"

namespace {

constexpr char kHostClass[] = "ZarnHostWindow";

LONG g_hostKeys = 0;


wchar_t g_iniFolder[MAX_PATH] = L"";
wchar_t g_throwawayFolder[MAX_PATH] = L"";
// The folder as the ANSI query answers it, empty when the code page cannot
// name it; made when it is asked for.
char g_ansiFolder[MAX_PATH] = "";

// A folder of this process's own in the temporary folder, made on first use.
const wchar_t* ThrowawayFolder() {
  if (g_throwawayFolder[0] != L'\0') return g_throwawayFolder;
  wchar_t temp[MAX_PATH];
  const DWORD length = GetTempPathW(MAX_PATH, temp);
  if (length == 0 || length >= MAX_PATH - 40) return L"";
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    wchar_t folder[MAX_PATH];
    wsprintfW(folder, L"%szarn_host_%lu_%lu", temp, GetCurrentProcessId(),
              GetTickCount() + attempt);
    if (CreateDirectoryW(folder, nullptr)) {
      lstrcpyW(g_throwawayFolder, folder);
      break;
    }
  }
  return g_throwawayFolder;
}

void RemoveThrowawayFolder() {
  if (g_throwawayFolder[0] == L'\0') return;
  // What the plug-in keeps there: its file, and the one it writes beside.
  wchar_t path[MAX_PATH + 40];
  wsprintfW(path, L"%s%s", g_throwawayFolder, KEPT_HOST_FILE_W);
  DeleteFileW(path);
  lstrcatW(path, SETTINGS_BESIDE_SUFFIX);
  DeleteFileW(path);
  wsprintfW(path, L"%s\\Plugins", g_throwawayFolder);
  RemoveDirectoryW(path);
  RemoveDirectoryW(g_throwawayFolder);
  g_throwawayFolder[0] = L'\0';
}

LRESULT AnswerFolderQuery(LPARAM query) {
  const wchar_t* folder = HostIniFolder();
  if (folder[0] == L'\0') return 0;
  if (query == HOST_QUERY_INI_FOLDER_WIDE) return reinterpret_cast<LRESULT>(folder);
  BOOL lost = FALSE;
  // No best fit: it would name "dllO" for "dllΩ", another folder.
  if (WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, folder, -1, g_ansiFolder,
                          sizeof(g_ansiFolder), nullptr, &lost) == 0 ||
      lost) {
    return 0;
  }
  return reinterpret_cast<LRESULT>(g_ansiFolder);
}

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      InterlockedIncrement(&g_hostKeys);
      return 0;
    case WM_USER:
      if (wParam == 0 &&
          (lParam == HOST_QUERY_INI_FOLDER || lParam == HOST_QUERY_INI_FOLDER_WIDE)) {
        return AnswerFolderQuery(lParam);
      }
      return DefWindowProcA(window, message, wParam, lParam);
    case WM_DESTROY:
      RemoveThrowawayFolder();
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

HWND CreateHostWindow(HINSTANCE instance, const char* title) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HostWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = kHostClass;
  RegisterClassA(&windowClass);  // fails harmlessly once registered
  return CreateWindowExA(0, kHostClass, title, WS_OVERLAPPEDWINDOW, 700, 500, 300, 200, nullptr,
                         nullptr, instance, nullptr);
}

LONG HostKeysReceived() {
  // Swapping 0 for 0 changes nothing: this is an atomic read.
  return InterlockedCompareExchange(&g_hostKeys, 0, 0);
}

void SetHostIniFolder(const wchar_t* folder) {
  g_iniFolder[0] = L'\0';
  if (folder != nullptr) lstrcpynW(g_iniFolder, folder, MAX_PATH);
}

const wchar_t* HostIniFolder() {
  return g_iniFolder[0] != L'\0' ? g_iniFolder : ThrowawayFolder();
}
