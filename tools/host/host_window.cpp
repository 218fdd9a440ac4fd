#include "host/host_window.h"

#include "plugin/kept_choice.h"
#include "plugin/settings_file.h"

namespace {

constexpr char kHostClass[] = "ZarnHostWindow";

LONG g_hostKeys = 0;


char g_iniFolder[MAX_PATH] = "";
char g_throwawayFolder[MAX_PATH] = "";

// A folder of this process's own in the temporary folder, made on first use.
const char* ThrowawayFolder() {
  if (g_throwawayFolder[0] != '\0') return g_throwawayFolder;
  char temp[MAX_PATH];
  const DWORD length = GetTempPathA(sizeof(temp), temp);
  // The 40 bytes held back cover the name added below: 10 characters, two numbers of up to 10
  // digits, an underscore and the terminator make 32.
  if (length == 0 || length >= sizeof(temp) - 40) return "";
  // A name already taken makes CreateDirectoryA fail, and the next attempt uses a number one
  // higher. If all 100 fail, the path stays empty and a later call tries again.
  for (DWORD attempt = 0; attempt < 100; ++attempt) {
    char folder[MAX_PATH];
    wsprintfA(folder, "%szarn_host_%lu_%lu", temp, GetCurrentProcessId(),
              GetTickCount() + attempt);
    if (CreateDirectoryA(folder, nullptr)) {
      lstrcpyA(g_throwawayFolder, folder);
      break;
    }
  }
  return g_throwawayFolder;
}

void RemoveThrowawayFolder() {
  if (g_throwawayFolder[0] == '\0') return;
  // What the plug-in keeps there: its file, and the one it writes beside.
  char path[MAX_PATH + 40];
  wsprintfA(path, "%s%s", g_throwawayFolder, KEPT_HOST_FILE);
  DeleteFileA(path);
  // The path still names the kept file, so the suffix turns it into the one written beside it.
  lstrcatA(path, SETTINGS_BESIDE_SUFFIX);
  DeleteFileA(path);
  // RemoveDirectoryA takes only empty directories, so the files go first, then Plugins, then the
  // folder around it.
  wsprintfA(path, "%s\\Plugins", g_throwawayFolder);
  RemoveDirectoryA(path);
  RemoveDirectoryA(g_throwawayFolder);
  g_throwawayFolder[0] = '\0';
}

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      InterlockedIncrement(&g_hostKeys);
      return 0;
    case WM_USER:
      if (wParam == 0 && lParam == HOST_QUERY_INI_FOLDER) {
        const char* folder = HostIniFolder();
        // The address stays good after the return because the path is in a static buffer; 0 means
        // there is no folder.
        return folder[0] != '\0' ? reinterpret_cast<LRESULT>(folder) : 0;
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

void SetHostIniFolder(const char* folder) {
  g_iniFolder[0] = '\0';
  if (folder != nullptr) lstrcpynA(g_iniFolder, folder, sizeof(g_iniFolder));
}

const char* HostIniFolder() {
  return g_iniFolder[0] != '\0' ? g_iniFolder : ThrowawayFolder();
}
