#pragma once

#include <windows.h>

// The plug-in window's class and title: a running instance is found by the
// two together.
constexpr char kPluginWindowClass[] = "ZarnWinampPlugin";
constexpr char kPluginWindowTitle[] = "Zarn Plug-in";

// Queries any sender may send to the plug-in window; the context's pointer
// is answered to the window's own thread only (0 to any other).
constexpr UINT WM_D3D_IS_READY = 2024;
constexpr UINT WM_D3D_GET_CONTEXT = 2025;
constexpr UINT WM_D3D_GET_SURFACE = 2026;
// A frame handed over to the window's thread by a render call made on
// another thread (wParam and lParam 0).
constexpr UINT WM_D3D_RENDER = 2027;
// A shutdown handed over to the window's thread by a quit called on another
// thread (wParam and lParam 0). Taken only while such a shutdown waits.
constexpr UINT WM_D3D_STOP = 2028;
// Posted by a deactivation that arrived after the activation had already
// come back to the window's thread (wParam and lParam 0); see
// OnActivateApp.
constexpr UINT WM_D3D_REACTIVATE = 2029;

extern int g_minimized;

struct D3DContext;

// The context attached to the window, or null. It is kept on the plug-in's
// side, not in the window's user data, which any process can write.
D3DContext* AttachedContext(HWND window);

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Renders and presents one frame when the window may draw. Called on
// another thread than the window's, it hands the frame to the window's
// thread and returns.
void RenderPluginWindow(HWND window);
