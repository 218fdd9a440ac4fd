#pragma once

#include <windows.h>

// The plug-in window's private messages, in one place for the plug-in, its
// tests and the tools.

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

// Messages from a context to its window (wParam 0).
constexpr UINT WM_D3D_ATTACH = 3024;
constexpr UINT WM_D3D_DETACH = 3025;
constexpr UINT WM_D3D_DRIVER_CHANGED = 3026;
constexpr UINT WM_D3D_MODE_CHANGED = 3027;
constexpr UINT WM_D3D_DEVICE_CHANGED = 3028;

// Every message above, for the tests and tools that send each of them.
constexpr UINT kPluginMessages[] = {
    WM_D3D_IS_READY,       WM_D3D_GET_CONTEXT,  WM_D3D_GET_SURFACE,    WM_D3D_RENDER,
    WM_D3D_STOP,           WM_D3D_REACTIVATE,   WM_D3D_ATTACH,         WM_D3D_DETACH,
    WM_D3D_DRIVER_CHANGED, WM_D3D_MODE_CHANGED, WM_D3D_DEVICE_CHANGED,
};
