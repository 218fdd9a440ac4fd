// Stand-ins for start-up, shutdown and the window's render entry until
// their real implementations land (plugin/startup.cpp, ui/plugin_window.cpp);
// this file is deleted then. They start nothing and draw nothing.
#include "plugin/startup.h"
#include "ui/plugin_window.h"

HINSTANCE g_hInstance = nullptr;
HWND g_hWnd = nullptr;
D3DContext* g_context = nullptr;
D3DScene* g_scene = nullptr;
HCURSOR g_arrowCursor = nullptr;

int StartPlugin(HWND) {
  return 0;
}
BOOL StopPlugin() {
  return FALSE;
}
void RenderPluginWindow(HWND) {}
