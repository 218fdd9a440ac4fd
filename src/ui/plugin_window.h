#pragma once

#include <windows.h>

#include "base/plugin_messages.h"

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
