#pragma once

// What a host program knows of the plug-in's window, from the plug-in's own
// headers: its class and title, its private messages and its menu ids.

#include <windows.h>

#include "d3dcontext/context.h"  // WM_D3D_ATTACH ... WM_D3D_DEVICE_CHANGED
#include "ui/plugin_window.h"    // class, title, WM_D3D_IS_READY ... WM_D3D_RENDER
#include "ui/resource.h"         // IDM_EXIT, IDM_ABOUT, IDM_MODES, IDM_DRIVERS, IDM_DEVICES

// The running plug-in's window, or null.
inline HWND FindPluginWindow() {
  return FindWindowA(kPluginWindowClass, kPluginWindowTitle);
}
