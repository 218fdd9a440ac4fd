#pragma once

// What a host program knows of the plug-in's window, from the plug-in's own
// headers: its class and title, its private messages and its menu ids, and
// the two ways of finding it.

#include <windows.h>

#include "base/plugin_messages.h"  // class, title, WM_D3D_IS_READY ... WM_D3D_DEVICE_CHANGED
#include "ui/resource.h"           // IDM_EXIT, IDM_ABOUT, IDM_MODES, IDM_DRIVERS, IDM_DEVICES

// The plug-in window that the calling thread's init made: a window of this
// thread of the plug-in's class, or null. Call it on the thread that called
// init, as the player's loop does. Its title is not looked at (any program
// can change it), nor is any window of another thread or process: a host
// reads pointers out of the window's answers, which are good only in the
// process that made them, for the plug-in it loaded.
HWND FindPluginWindow();

// A plug-in window of any process, found as any program finds one: by class
// and title. Only for telling the user that another player runs it; a host
// sends it nothing.
HWND FindAnyPluginWindow();
