#pragma once

#include <windows.h>

struct D3DContext;
class D3DScene;

extern HINSTANCE g_hInstance;
extern HWND g_hWnd;
extern D3DContext* g_context;
extern D3DScene* g_scene;
extern HCURSOR g_arrowCursor;

// Whether the window is up with its context and scene.
bool StartPlugin(HWND hostWindow);
// Destroys window, context and scene, unregisters the class; whether the
// class was unregistered. Called on another thread than the window's, it hands
// the shutdown to the window's thread (WM_D3D_STOP) and waits for it within
// a bound; false when the window's thread did not carry it out in time (it
// then does so when it next handles messages).
bool StopPlugin();
// On the window's thread: whether a shutdown handed over by another thread
// waits, and carrying it out (nothing when none waits for this window).
bool StopRequested();
void CarryOutStopRequest(HWND window);
// At unload: the hand-off's events.
void FreeStopEvents();
// Destroys the window (on its own thread only; from another thread it
// stays, with its context and scene), then frees the context and scene.
void DestroyPluginWindow();
// Whether a window of the plug-in is already there: it is then brought to
// the front (unless it is already in front) and start-up goes no further.
bool ActivatePreviousInstance();
// Registers the class and makes the window, its context and scene; whether
// all of them were made (on a failure, nothing of them is left and the
// failure has been shown).
bool CreatePluginWindow(HWND hostWindow);
HRESULT CreateD3DWindow(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y,
                        int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                        LPVOID createParam, HWND* outWindow, D3DContext** outContext);

// Test hook, not exported from the DLL: while set, start-up's allocation of
// the scene fails, as it would when memory runs out.
void FailSceneAllocationForTesting(bool fail);
