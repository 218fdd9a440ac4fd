#pragma once

#include <windows.h>

// Queries any sender may send to the plug-in window.
constexpr UINT WM_D3D_IS_READY = 2024;
constexpr UINT WM_D3D_GET_CONTEXT = 2025;
constexpr UINT WM_D3D_GET_SURFACE = 2026;

extern int g_minimized;

struct D3DContext;

// The context the window keeps in its user data, or null.
D3DContext* AttachedContext(HWND window);

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Renders and presents one frame when the window may draw.
void RenderPluginWindow(HWND window);
