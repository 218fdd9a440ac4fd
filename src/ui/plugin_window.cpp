#include "ui/plugin_window.h"

#include <cstdlib>

#include "base/platform.h"
#include "base/current_module.h"
#include "d3dcontext/context.h"
#include "d3dcontext/context_registry.h"
#include "diag/result_codes.h"
#include "plugin/startup.h"
#include "scene/effects.h"
#include "ui/dialogs.h"
#include "ui/resource.h"

int g_minimized = 0;

namespace {

// How long a render call from another thread waits for the window's thread
// to take the frame. Short, because a host may stop its decoder thread by
// joining it from the window's thread without pumping messages: the render
// call then gives up after this long and the join goes through.
constexpr UINT RENDER_HAND_OFF_MS = 100;

// Messages of the plug-in window being handled on its thread just now.
int g_handlerDepth = 0;

// Frames that render calls on other threads have handed to the window's
// thread and that it has not taken yet. WM_D3D_RENDER draws only while one
// waits, and takes it: any process can post that message, and each one
// would cost the host's thread a frame.
volatile LONG g_rendersAsked = 0;

// Takes one waiting frame; false when none waits.
bool TakeRenderAsked() {
  for (int tries = 0; tries < 64; ++tries) {
    const LONG waiting = g_rendersAsked;
    if (waiting <= 0) return false;
    if (InterlockedCompareExchange(&g_rendersAsked, waiting - 1, waiting) == waiting) return true;
  }
  return false;
}

// Set by a deactivation (see OnActivateApp) and cleared by the next
// activation.
bool g_reactivationOwed = false;

// Set while the user drags the window's frame or caption: the surfaces are
// built again at the new size once, when the drag ends.
bool g_inSizeMove = false;

// Set by a change of the desktop's format that came while another handler
// ran; the rebuild waits until the outermost handler returns.
bool g_displayChangeOwed = false;

// The context each window draws with, kept here and not in the window's
// user data: any process can write a window's user data. One slot per
// window that has a context attached; the plug-in has one such window.
struct Attachment {
  HWND window;
  D3DContext* context;
  // The window holds one pause of the context for a menu loop.
  bool menuPause;
};
constexpr int ATTACHMENT_SLOTS = 8;
Attachment g_attachments[ATTACHMENT_SLOTS] = {};

Attachment* FindAttachment(HWND window) {
  if (window == nullptr) return nullptr;
  for (Attachment& slot : g_attachments) {
    if (slot.window == window) return &slot;
  }
  return nullptr;
}

void SetCursorForMenu(bool open) {
  SetCursor(open ? g_arrowCursor : nullptr);
}

// Gives back a pause the window holds for a menu loop.
void EndMenuPause(Attachment* slot) {
  if (slot == nullptr || !slot->menuPause) return;
  slot->menuPause = false;
  SetCursorForMenu(false);
  if (IsRegisteredContext(slot->context)) slot->context->Pause(false);
}

// Takes one pause of the attached, ready context for a menu loop.
void TakeMenuPause(Attachment* slot) {
  if (slot == nullptr || slot->menuPause || !IsRegisteredContext(slot->context)) return;
  if (!slot->context->IsReady()) return;
  slot->menuPause = true;
  // The first pause hands the screen to GDI so the menu can be seen.
  slot->context->Pause(true);
  SetCursorForMenu(true);
}

// Whether a menu loop of the window's own runs on its thread: the
// notifications alone do not say so, since any process can post them.
enum class MenuLoop { Running, NotRunning, Unknown };

MenuLoop MenuLoopOf(HWND window) {
  GUITHREADINFO info = {};
  info.cbSize = sizeof(info);
  if (!g_platform.GetGUIThreadInfo(GetWindowThreadProcessId(window, nullptr), &info)) {
    return MenuLoop::Unknown;
  }
  return (info.flags & GUI_INMENUMODE) != 0 && info.hwndMenuOwner == window ? MenuLoop::Running
                                                                           : MenuLoop::NotRunning;
}

void SetAttachedContext(HWND window, D3DContext* context) {
  Attachment* slot = FindAttachment(window);
  if (context == nullptr) {
    if (slot == nullptr) return;
    EndMenuPause(slot);
    *slot = Attachment{};
    return;
  }
  if (slot == nullptr) {
    for (Attachment& free : g_attachments) {
      if (free.window == nullptr) {
        slot = &free;
        break;
      }
    }
  }
  if (slot == nullptr) return;  // more windows than slots: this one draws nothing
  if (slot->context != context) EndMenuPause(slot);
  slot->window = window;
  slot->context = context;
}

// The menu pause follows whether a menu loop of the window really runs.
// WM_ENTERMENULOOP comes before the system marks the loop (under Wine the
// mark appears with the first popup), so the pause it takes stands until a
// later look finds no loop: then the notification came from elsewhere, or
// its WM_EXITMENULOOP was lost, and the picture comes back. A look during a
// real menu loop takes the pause again that a stray WM_EXITMENULOOP gave
// back. 'mayTake': looks on the per-frame path only give back.
void FollowMenuLoop(HWND window, bool mayTake) {
  Attachment* slot = FindAttachment(window);
  if (slot == nullptr || (!slot->menuPause && !mayTake)) return;
  const MenuLoop loop = MenuLoopOf(window);
  if (slot->menuPause && loop == MenuLoop::NotRunning) {
    EndMenuPause(slot);
  } else if (!slot->menuPause && loop == MenuLoop::Running) {
    TakeMenuPause(slot);
  }
}

// A window draws whether or not it has the focus, and its menus and
// dialogs draw over the picture: only full screen stops for them.
bool IsLive(const D3DContext* context) {
  return context->IsWindowed() ||
         ((context->runFlags & RUN_ACTIVE) != 0 && context->pauseCount == 0);
}

bool MayDraw(const D3DContext* context) {
  return context != nullptr && IsLive(context) && context->IsReady() && g_minimized == 0;
}

// While a mode or device change rebuilds the layers the context is not
// ready, but the mode being set already stands in viewRect (it is written
// together with READY_MODE); the size handlers need exactly that rectangle.
// A window has no mode rectangle: the user sizes it.
const RECT* ModeRect(const D3DContext* context) {
  if (context == nullptr || context->IsWindowed() || (context->readyFlags & READY_MODE) == 0) {
    return nullptr;
  }
  return &context->viewRect;
}

void PaintWaitScreen(HWND window, HDC dc) {
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
  int oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour = SetTextColor(dc, RGB(255, 255, 255));

  RECT client;
  GetClientRect(window, &client);
  // A null pen draws the interior only, one pixel short on the right and
  // bottom; the extra pixel covers the whole client area.
  Rectangle(dc, client.left, client.top, client.right + 1, client.bottom + 1);
  static const char kText[] = "Wait...";
  SIZE extent = {0, 0};
  GetTextExtentPoint32A(dc, kText, 7, &extent);
  TextOutA(dc, (client.right - extent.cx) / 2, (client.bottom - extent.cy) / 2, kText, 7);

  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
}

// Surfaces lost while the window was minimized are restored before it
// draws again.
void LeaveMinimized(HWND window) {
  if (g_minimized == 1) {
    if (D3DContext* context = AttachedContext(window)) context->RestoreSurfaces();
  }
  g_minimized = 0;
}

// The minimized state follows the window itself. The messages that change
// it are claims any process can send (a WM_SIZE with SIZE_MINIMIZED for a
// window that is not minimized, and nothing would ever restore it): before
// each frame the state is put back to what the window is.
void FollowIconic(HWND window) {
  const int iconic = IsIconic(window) ? 1 : 0;
  if (iconic == g_minimized) return;
  if (iconic != 0) {
    g_minimized = 1;
  } else {
    LeaveMinimized(window);
  }
}

LRESULT OnPaint(HWND window) {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(window, &paint);
  FollowMenuLoop(window, true);
  FollowIconic(window);
  D3DContext* context = AttachedContext(window);
  if (MayDraw(context)) {
    context->RenderFrame();
  } else if (dc != nullptr) {
    PaintWaitScreen(window, dc);
  }
  EndPaint(window, &paint);
  return 0;
}

LRESULT OnDestroy(HWND window) {
  // DestroyWindow hides a visible window before it sends WM_DESTROY, so a
  // WM_DESTROY that finds the window visible did not come from its
  // destruction: any process can send or post one. Taken as real, it would
  // tear the display down and forget the window, which then outlives the
  // quit and keeps the class registered.
  if ((GetWindowLongA(window, GWL_STYLE) & WS_VISIBLE) != 0) return 0;
  D3DContext* context = AttachedContext(window);
  if (context != nullptr) context->Teardown();
  SetAttachedContext(window, nullptr);
  // However the window goes (Escape, Exit, Alt+F4, its owner closing),
  // the handle must not outlive it: Windows may give it to another window,
  // which the context's later teardown would then send its detach to.
  if (context != nullptr && context->window == window) context->window = nullptr;
  if (g_context != nullptr && g_context->window == window) g_context->window = nullptr;
  if (g_hWnd == window) g_hWnd = nullptr;
  PostQuitMessage(0);
  return 0;
}

// A window's new size or place is taken once the user lets go of the
// frame, and at once after a maximize, a restore or a program's move.
void FollowWindowSize(HWND window) {
  D3DContext* context = AttachedContext(window);
  // WindowMoved does nothing full screen.
  if (context != nullptr && !g_inSizeMove) context->WindowMoved();
}

LRESULT OnSize(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case SIZE_RESTORED:
      LeaveMinimized(window);
      FollowWindowSize(window);
      return 0;
    case SIZE_MINIMIZED:
      g_minimized = 1;
      break;
    case SIZE_MAXIMIZED:
      g_minimized = 0;
      FollowWindowSize(window);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT OnSysCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // An ordinary window is sized, moved, minimized and maximized as any
  // other; its WM_SIZE follows the minimized state.
  const D3DContext* context = AttachedContext(window);
  if (context != nullptr && context->IsWindowed()) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  // The whole value is compared: the low four bits are not masked off.
  switch (wParam) {
    case SC_SIZE:
    case SC_MOVE:
      return 0;
    case SC_MINIMIZE:
      g_minimized = 1;
      break;
    case SC_MAXIMIZE:
      g_minimized = 0;
      return 0;
    case SC_RESTORE:
      LeaveMinimized(window);
      break;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// A window is not made smaller than the smallest client area it keeps.
LRESULT OnWindowedMinMaxInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const LRESULT result = DefWindowProcA(window, message, wParam, lParam);
  if (lParam == 0) return result;
  RECT smallest = {0, 0, WINDOWED_MIN_WIDTH, WINDOWED_MIN_HEIGHT};
  AdjustWindowRectEx(&smallest, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)),
                     GetMenu(window) != nullptr,
                     static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
  reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = {smallest.right - smallest.left,
                                                           smallest.bottom - smallest.top};
  return 0;
}

LRESULT OnGetMinMaxInfo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const D3DContext* context = AttachedContext(window);
  if (context != nullptr && context->IsWindowed()) {
    return OnWindowedMinMaxInfo(window, message, wParam, lParam);
  }
  const RECT* mode = ModeRect(context);
  if (mode == nullptr || g_minimized != 0 || lParam == 0) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
  POINT size = {std::abs(mode->right - mode->left), std::abs(mode->bottom - mode->top)};
  info->ptMinTrackSize = size;
  info->ptMaxTrackSize = size;
  return 0;
}

// Keeps the full-screen window exactly on the display mode's rectangle.
LRESULT OnWindowPosChanging(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  const RECT* mode = ModeRect(AttachedContext(window));
  auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
  if (mode != nullptr && g_minimized == 0 && pos != nullptr) {
    if (IsIconic(window)) {
      g_minimized = 1;
    } else {
      RECT current = {0, 0, 0, 0};
      GetWindowRect(window, &current);
      LONG width = std::abs(mode->right - mode->left);
      LONG height = std::abs(mode->bottom - mode->top);
      if (width < 320) width = 320;
      if (height < 200) height = 200;
      if (current.right - current.left == width && current.bottom - current.top == height) {
        pos->flags |= SWP_NOSIZE | SWP_NOMOVE;
      } else {
        pos->x = mode->left;
        pos->y = mode->top;
        pos->cx = width;
        pos->cy = height;
        pos->flags &= ~(SWP_NOSIZE | SWP_NOMOVE);
      }
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT OnKey(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (wParam) {
    case '1':
      g_carpetPrimitiveType = D3DPT_POINTLIST;
      break;
    case '2':
      g_carpetPrimitiveType = D3DPT_LINELIST;
      break;
    case '3':
      g_carpetPrimitiveType = D3DPT_LINESTRIP;
      break;
    case VK_ESCAPE:
      // Only the press stops the plug-in. Escape that cancels a dialog or
      // closes the menu is pressed there, and its release then reaches this
      // window, which has the focus again: it must not end the plug-in.
      // StopPlugin destroys this window; nothing of it may be touched
      // afterwards.
      if (message == WM_KEYDOWN) StopPlugin();
      return 0;
    default:
      break;
  }
  if (g_currentModule != nullptr) {
    PostMessageA(g_currentModule->hostWindow, message, wParam, lParam);
  }
  return 0;
}

// The context of the window, also while it is not ready (a switch that
// failed both ways leaves it so, and the user may try again).
D3DContext* WindowContext(HWND window) {
  D3DContext* context = AttachedContext(window);
  if (context == nullptr && IsRegisteredContext(g_context) && g_context->window == window) {
    context = g_context;
  }
  return context;
}

// The Full Screen item is checked while the picture is full screen: set
// at each attach (every build of either kind) and as the menu opens.
void ShowKindInMenu(HWND window) {
  const D3DContext* context = WindowContext(window);
  const bool fullScreen = context == nullptr || !context->IsWindowed();
  CheckMenuItem(GetMenu(window), IDM_WINDOWED,
                MF_BYCOMMAND | (fullScreen ? MF_CHECKED : MF_UNCHECKED));
}

// Alt+Enter and the menu item: full screen to a window or back. Only
// between the window's messages: inside a dialog or another handler the
// layers it would rebuild are in use.
void ToggleWindowed(HWND window) {
  D3DContext* context = WindowContext(window);
  if (context == nullptr || g_handlerDepth != 1) return;
  context->SetWindowed(!context->IsWindowed());
  InvalidateRect(window, nullptr, FALSE);
}

// The desktop changed its mode or depth under the window: every layer is
// built again at its new format. A depth the device cannot render is told
// once, and the picture goes back to full screen.
void FollowDesktopFormat(HWND window) {
  D3DContext* context = WindowContext(window);
  if (context == nullptr || !context->IsWindowed()) return;
  if (g_handlerDepth > 1) {
    g_displayChangeOwed = true;
    return;
  }
  g_displayChangeOwed = false;
  const HRESULT hr = context->RebuildWindowed();
  if (SUCCEEDED(hr)) return;
  if (hr == APPERR_DESKTOP_FORMAT) {
    g_platform.MessageBoxA(window,
                           "The desktop's colour depth cannot be drawn in a window.\r\n"
                           "The picture goes back to full screen.",
                           kPluginWindowTitle, MB_OK | MB_ICONINFORMATION);
  }
  context = WindowContext(window);
  if (context != nullptr) context->SetWindowed(false);
  InvalidateRect(window, nullptr, FALSE);
}

LRESULT OnSysKey(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Alt held (bit 29), first press only (bit 30 clear): an auto-repeat of
  // a held key would switch back and forth.
  const bool altEnter = wParam == VK_RETURN && (lParam & (1L << 29)) != 0;
  if (message == WM_SYSKEYDOWN && altEnter) {
    if ((lParam & (1L << 30)) == 0) ToggleWindowed(window);
    return 0;
  }
  // The character of Alt+Enter would only beep.
  if (message == WM_SYSCHAR && wParam == '\r') return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

LRESULT OnCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (lParam == 0) {
    switch (LOWORD(wParam)) {
      case IDM_WINDOWED:
        ToggleWindowed(window);
        return 0;
      case IDM_EXIT:
        SendMessageA(window, WM_CLOSE, 0, 0);
        return 0;
      case IDM_ABOUT:
        ShowAboutDialog(window);
        break;
      case IDM_MODES:
        RunChangeDialog(window, IDD_CHANGE_MODE);
        break;
      case IDM_DRIVERS:
        RunChangeDialog(window, IDD_CHANGE_DRIVER);
        break;
      case IDM_DEVICES:
        RunChangeDialog(window, IDD_CHANGE_DEVICE);
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

bool ForegroundIsThisThread() {
  HWND foreground = GetForegroundWindow();
  return foreground != nullptr &&
         GetWindowThreadProcessId(foreground, nullptr) == GetCurrentThreadId();
}

LRESULT OnActivateApp(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // When the focus comes back, Wine sets the display mode again but leaves
  // the window minimized, so the user would look at an empty screen; on
  // Windows the click on the taskbar button restores it anyway. Restoring
  // leaves the minimized state (WM_SIZE) and so restores the surfaces.
  // A window is left as the user put it: nothing took it away.
  D3DContext* context = AttachedContext(window);
  // Its activity is not read in a window: the picture draws either way,
  // and the attach after a switch to full screen sets it afresh.
  if (context != nullptr && context->IsWindowed()) {
    return DefWindowProcA(window, message, wParam, lParam);
  }
  if (wParam != 0 && IsIconic(window)) ShowWindow(window, SW_RESTORE);
  if (wParam != 0) {
    g_reactivationOwed = false;
    if (context != nullptr) {
      context->runFlags |= RUN_ACTIVE;
      context->RestoreSurfaces();
      context->ResetPalette();
    }
  } else {
    if (context != nullptr) {
      context->runFlags &= ~RUN_ACTIVE;
      InvalidateRect(window, nullptr, FALSE);
    }
    // A quick switch away and back can deliver the deactivation after
    // the activation: under Wine it arrives when the foreground is
    // already a window of this thread again. So does one that another
    // process sends. DirectDraw's own hook on this window has then
    // minimized it, put the desktop mode back and lost the surfaces
    // (Restore answers DDERR_WRONGMODE), and no further activation comes
    // to undo it. During start-up, before the context is attached, the
    // context would then go on in the desktop's mode. Whether the
    // foreground is still here is asked when the answer is handled.
    g_reactivationOwed = true;
    PostMessageA(window, WM_D3D_REACTIVATE, 0, 0);
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

// The late deactivation is answered with the activation that came before
// it, sent through the window's procedure so that DirectDraw's hook sets
// the mode again and the plug-in restores the window and the surfaces.
// Nothing happens when the foreground has moved on meanwhile or an
// activation has come since.
LRESULT OnReactivate(HWND window) {
  if (g_reactivationOwed && ForegroundIsThisThread()) SendMessageA(window, WM_ACTIVATEAPP, TRUE, 0);
  return 0;
}

// Any window of any process can send this message: its pointer is read
// only when it names a context of this library, made for this window.
LRESULT OnAttach(HWND window, LPARAM lParam) {
  if (!IsRegisteredContext(reinterpret_cast<const void*>(lParam))) return 0;
  auto* context = reinterpret_cast<D3DContext*>(lParam);
  if (context->window != window || !context->IsReady()) return 0;
  SetAttachedContext(window, context);
  ShowKindInMenu(window);
  if (GetActiveWindow() == window) {
    context->runFlags |= RUN_ACTIVE;
  } else {
    context->runFlags &= ~RUN_ACTIVE;
  }
  return 0;
}

// A frame handed over from another thread runs only between the window's
// messages. Sent messages also arrive while the window's thread waits inside
// a handler (a context operation waiting on another thread, a modal loop),
// and a frame must not run in the middle of a restore, a change or a
// teardown; such a frame is dropped, as the player drops the frames it does
// not call render for while a handler runs.
// The answer is 1 when the frame was taken.
LRESULT OnRenderRequest(HWND window) {
  if (g_handlerDepth != 0 || !TakeRenderAsked()) return 0;
  FollowMenuLoop(window, false);
  FollowIconic(window);
  D3DContext* context = AttachedContext(window);
  if (MayDraw(context)) context->RenderFrame();
  return 1;
}

// Only the attached context takes itself away: its teardown names itself
// and marks the detach as its own while it sends it. A detach from anywhere
// else (any process can send or post one, with any value) is ignored.
LRESULT OnDetach(HWND window, LPARAM lParam) {
  D3DContext* context = AttachedContext(window);
  if (context != nullptr && lParam == reinterpret_cast<LPARAM>(context) && context->detaching) {
    SetAttachedContext(window, nullptr);
  }
  return 0;
}

LRESULT HandleMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  D3DContext* context = AttachedContext(window);
  switch (message) {
    case WM_CREATE:
      return 0;
    case WM_DESTROY:
      return OnDestroy(window);
    case WM_SIZE:
      return OnSize(window, message, wParam, lParam);
    case WM_PAINT:
      return OnPaint(window);
    case WM_CLOSE:
      // The exclusive mode is given up before the window goes: Wine's
      // DirectDraw, finding its exclusive-mode window destroyed under it,
      // leaves 40 to 90 KB of the process behind, outside the heaps, each
      // time. The destroy handling stays for a window destroyed without
      // being closed (its owner going).
      if (context != nullptr) context->Teardown();
      DestroyWindow(window);
      return 0;
    case WM_ERASEBKGND:
      if (context != nullptr && context->IsReady() && IsLive(context)) return 1;
      break;
    case WM_ACTIVATEAPP:
      return OnActivateApp(window, message, wParam, lParam);
    case WM_SETCURSOR:
      // A window keeps the arrow over its picture as any window does.
      if (context != nullptr && !context->IsWindowed() && (context->readyFlags & READY_MODE) != 0) {
        SetCursor(IsLive(context) ? nullptr : g_arrowCursor);
        return TRUE;
      }
      break;
    case WM_GETMINMAXINFO:
      return OnGetMinMaxInfo(window, message, wParam, lParam);
    case WM_WINDOWPOSCHANGING:
      return OnWindowPosChanging(window, message, wParam, lParam);
    case WM_WINDOWPOSCHANGED:
      // A move by other means than a drag (a program's SetWindowPos): the
      // place is kept and the picture follows the window onto another
      // monitor. Outside a move it finds nothing changed.
      FollowWindowSize(window);
      break;
    case WM_DISPLAYCHANGE:
      FollowDesktopFormat(window);
      return 0;
    case WM_ENTERSIZEMOVE:
      g_inSizeMove = true;
      break;
    case WM_EXITSIZEMOVE:
      g_inSizeMove = false;
      if (context != nullptr) context->WindowMoved();
      break;
    case WM_INITMENUPOPUP:
      ShowKindInMenu(window);
      break;
    case WM_NCPAINT:
      // A window's frame and menu bar are its own to paint.
      if (MayDraw(context) && !context->IsWindowed()) return 0;
      break;
    case WM_SYSKEYDOWN:
    case WM_SYSCHAR:
      return OnSysKey(window, message, wParam, lParam);
    case WM_KEYDOWN:
    case WM_KEYUP:
      return OnKey(message, wParam, lParam);
    case WM_COMMAND:
      return OnCommand(window, message, wParam, lParam);
    case WM_SYSCOMMAND:
      return OnSysCommand(window, message, wParam, lParam);
    case WM_ENTERMENULOOP:
      TakeMenuPause(FindAttachment(window));
      break;
    case WM_EXITMENULOOP:
      EndMenuPause(FindAttachment(window));
      break;
    case WM_D3D_IS_READY:
      return context != nullptr && context->IsReady() ? 1 : 0;
    case WM_D3D_GET_CONTEXT:
      // The pointer is answered only to this thread: sent from another
      // thread or process, the question gets no pointer of this process.
      return InSendMessage() ? 0 : reinterpret_cast<LRESULT>(context);
    case WM_D3D_GET_SURFACE:
      return context != nullptr ? reinterpret_cast<LRESULT>(context->backBuffer) : 0;
    case WM_D3D_REACTIVATE:
      return OnReactivate(window);
    case WM_D3D_ATTACH:
      return OnAttach(window, lParam);
    case WM_D3D_DETACH:
      return OnDetach(window, lParam);
    case WM_D3D_DRIVER_CHANGED:
    case WM_D3D_MODE_CHANGED:
    case WM_D3D_DEVICE_CHANGED:
      return 0;
    default:
      break;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

D3DContext* AttachedContext(HWND window) {
  const Attachment* slot = FindAttachment(window);
  // A context freed without its detach is not used.
  if (slot == nullptr || !IsRegisteredContext(slot->context)) return nullptr;
  return slot->context;
}

LRESULT CALLBACK PluginWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_D3D_RENDER) return OnRenderRequest(window);
  // A shutdown must not run in the middle of a handler (a modal dialog, a
  // menu loop, a change) either: it waits until the outermost one returns.
  if (message == WM_D3D_STOP) {
    if (g_handlerDepth == 0) CarryOutStopRequest(window);
    return 0;
  }
  ++g_handlerDepth;
  const LRESULT result = HandleMessage(window, message, wParam, lParam);
  --g_handlerDepth;
  if (g_handlerDepth == 0 && StopRequested()) CarryOutStopRequest(window);
  if (g_handlerDepth == 0 && g_displayChangeOwed && IsWindow(window)) {
    ++g_handlerDepth;
    FollowDesktopFormat(window);
    --g_handlerDepth;
  }
  return result;
}

void RenderPluginWindow(HWND window) {
  if (window == nullptr) return;
  const DWORD windowThread = GetWindowThreadProcessId(window, nullptr);
  if (windowThread != GetCurrentThreadId()) {
    // Every DirectX and window call stays on the window's thread, which
    // also restores surfaces, changes the mode and tears the context down:
    // some hosts call render from their decoder thread. A window that is
    // gone, or a thread that does not take the frame in time, costs the
    // frame and nothing else.
    if (windowThread == 0) return;
    InterlockedIncrement(&g_rendersAsked);
    DWORD_PTR taken = 0;
    // The real call, not the seam's (which the kept choice's tests replace
    // to play a hung host): the hand-off is tested with real threads.
    if (!SendMessageTimeoutA(window, WM_D3D_RENDER, 0, 0, SMTO_ABORTIFHUNG | SMTO_BLOCK,
                             RENDER_HAND_OFF_MS, &taken) ||
        taken == 0) {
      // Not taken: the frame is withdrawn, so that the message, if it is
      // still handled later, finds nothing waiting.
      TakeRenderAsked();
    }
    return;
  }
  FollowMenuLoop(window, false);
  FollowIconic(window);
  D3DContext* context = AttachedContext(window);
  if (MayDraw(context)) context->RenderFrame();
}
