#include "host/clock.h"
#include "host/player_host.h"

#include <cstdio>
#include <cstring>

namespace {

LONG g_hostKeys = 0;

LRESULT CALLBACK HostWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_KEYDOWN:
    case WM_KEYUP:
      InterlockedIncrement(&g_hostKeys);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wParam, lParam);
  }
}

}  // namespace

bool PluginLibrary::Load(const char* path, std::string* error) {
  char line[MAX_PATH + 128];
  auto report = [&]() {
    if (error != nullptr) {
      *error = line;
    } else {
      std::fprintf(stderr, "%s\n", line);
    }
    return false;
  };
  if (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
    std::snprintf(line, sizeof(line), "no plug-in library at %s", path);
    return report();
  }
  module = LoadLibraryA(path);
  if (module == nullptr) {
    std::snprintf(line, sizeof(line), "cannot load %s as a library (error %lu)", path,
                  GetLastError());
    return report();
  }
  using GetHeader = VisHeader*(__cdecl*)();
  auto getHeader = reinterpret_cast<GetHeader>(
      reinterpret_cast<void*>(GetProcAddress(module, "winampVisGetHeader")));
  if (getHeader == nullptr) {
    std::snprintf(line, sizeof(line), "%s does not export winampVisGetHeader", path);
    Unload();
    return report();
  }
  header = getHeader();
  if (header == nullptr) {
    std::snprintf(line, sizeof(line), "winampVisGetHeader of %s returns no header", path);
    Unload();
    return report();
  }
  if (header->interfaceVersion != kVisHeaderVersion) {
    std::snprintf(line, sizeof(line), "%s has header version 0x%x, the player reads 0x%x", path,
                  header->interfaceVersion, kVisHeaderVersion);
    Unload();
    return report();
  }
  return true;
}

int PluginLibrary::ModuleCount() const {
  int count = 0;
  while (count < kMaxModules && Module(count) != nullptr) ++count;
  return count;
}

void PluginLibrary::Unload() {
  if (module != nullptr) FreeLibrary(module);
  module = nullptr;
  header = nullptr;
}

VisModule* PluginLibrary::Module(int index) const {
  return header != nullptr ? header->moduleAt(index) : nullptr;
}

void PathBesideProgram(const char* name, char* out, DWORD size) {
  DWORD length = GetModuleFileNameA(nullptr, out, size);
  while (length > 0 && out[length - 1] != '\\' && out[length - 1] != '/') --length;
  out[length] = '\0';
  std::strncat(out, name, size - length - 1);
}

HWND CreateHostWindow(HINSTANCE instance) {
  WNDCLASSA windowClass = {};
  windowClass.lpfnWndProc = HostWndProc;
  windowClass.hInstance = instance;
  windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
  windowClass.lpszClassName = "ZarnHostWindow";
  RegisterClassA(&windowClass);
  return CreateWindowExA(0, "ZarnHostWindow", "Zarn host", WS_OVERLAPPEDWINDOW, 700, 500, 300, 200,
                         nullptr, nullptr, instance, nullptr);
}

LONG HostKeysReceived() {
  return InterlockedCompareExchange(&g_hostKeys, 0, 0);
}

RenderLoopResult RunRenderLoop(VisModule* module, void (*fill)(VisModule*, void*),
                               bool (*keepGoing)(void*), void* context,
                               void (*afterRender)(VisModule*, double ms, void*)) {
  RenderLoopResult result;
  while (keepGoing == nullptr || keepGoing(context)) {
    MSG message;
    if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        result.quitMessage = true;
        break;
      }
      TranslateMessage(&message);
      DispatchMessageA(&message);
      continue;
    }
    if (fill != nullptr) fill(module, context);
    LARGE_INTEGER before, after;
    QueryPerformanceCounter(&before);
    int rendered = module->onRender(module);
    QueryPerformanceCounter(&after);
    ++result.frames;
    if (afterRender != nullptr)
      afterRender(module, CounterMs(before.QuadPart, after.QuadPart), context);
    if (rendered != 0) {
      result.renderResult = rendered;
      break;
    }
    Sleep(static_cast<DWORD>(module->renderDelay));
  }
  return result;
}
