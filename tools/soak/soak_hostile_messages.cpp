#include "soak/soak_hostile_messages.h"

#include "host/plugin_ids.h"

namespace {

// The menu commands of the plug-in window that open a dialog.
constexpr WORD kDialogCommands[] = {IDM_ABOUT, IDM_MODES, IDM_DRIVERS, IDM_DEVICES};

bool IsDialogCommand(WORD id) {
  for (WORD command : kDialogCommands) {
    if (id == command) return true;
  }
  return false;
}

// System commands that act at once; everything DefWindowProc would turn
// into a close, a menu or a mouse-driven move or size loop is left out.
// (Scroll bars are tracked with the mouse, and context help waits for a
// click.)
constexpr WPARAM kSystemCommands[] = {SC_SIZE,    SC_MOVE,       SC_MINIMIZE,   SC_MAXIMIZE,
                                      SC_RESTORE, SC_ARRANGE,    SC_NEXTWINDOW, SC_PREVWINDOW,
                                      SC_DEFAULT, SC_HOTKEY};

// Notifications without a pointer in wParam or lParam.
constexpr UINT kNotifications[] = {
    WM_NULL,          WM_MOVE,          WM_ACTIVATE,       WM_SETFOCUS,      WM_KILLFOCUS,
    WM_ENABLE,        WM_PAINT,         WM_ERASEBKGND,     WM_ACTIVATEAPP,   WM_CANCELMODE,
    WM_SETCURSOR,     WM_MOUSEACTIVATE, WM_CHILDACTIVATE,  WM_DISPLAYCHANGE, WM_NCPAINT,
    WM_NCACTIVATE,    WM_KEYDOWN,       WM_KEYUP,          WM_CHAR,          WM_DEADCHAR,
    WM_INITMENU,      WM_ENTERIDLE,     WM_MOUSEMOVE,      WM_LBUTTONDOWN,   WM_LBUTTONUP,
    WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,   WM_MBUTTONDOWN,    WM_MBUTTONUP,     WM_MOUSEWHEEL,
    WM_QUERYOPEN,     WM_PALETTECHANGED, WM_QUERYNEWPALETTE, WM_SYSCOLORCHANGE, WM_FONTCHANGE,
    WM_TIMECHANGE,    WM_NCHITTEST,     WM_NCMOUSEMOVE,    WM_CAPTURECHANGED, WM_ENTERSIZEMOVE,
    WM_EXITSIZEMOVE,  WM_GETDLGCODE,    WM_SIZE,           WM_ENTERMENULOOP, WM_EXITMENULOOP};

LPARAM JunkParameter(Random& random, LPARAM knownPointer) {
  switch (random.Below(6)) {
    case 0:
      return 0;
    case 1:
      return static_cast<LPARAM>(random.Below(16));
    case 2:
      // Addresses in the range where a 32-bit process keeps its heaps.
      return static_cast<LPARAM>(0x00010000u + (random.Next() & 0x7ffffffcu) % 0x40000000u);
    case 3:
      return static_cast<LPARAM>(0xfffff000u | random.Below(0x1000));
    case 4:
      return knownPointer != 0 ? knownPointer + static_cast<LPARAM>(random.Below(3) * 4)
                               : static_cast<LPARAM>(random.Next());
    default:
      return static_cast<LPARAM>(random.Next());
  }
}

}  // namespace

bool IsExcludedMessage(const HostileMessage& m) {
  switch (m.message) {
    case WM_CLOSE:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_QUIT:
    case WM_SHOWWINDOW:  // SW_PARENTCLOSING hides the window for good
    case WM_TIMER:
      return true;
    case WM_KEYDOWN:
    case WM_KEYUP:
      return m.wParam == VK_ESCAPE;
    case WM_COMMAND:
      return m.lParam == 0 && LOWORD(m.wParam) == IDM_EXIT;
    case WM_SYSCOMMAND: {
      WPARAM family = m.wParam & 0xfff0;
      if (family < 0xf000 || family > 0xf1f0) return false;
      for (WPARAM command : kSystemCommands) {
        if (m.wParam == command) return false;
      }
      return true;
    }
    default:
      // Every other system message (below WM_USER) may carry a pointer that
      // the system itself follows; only the listed notifications are sent.
      if (m.message >= WM_USER) return false;
      for (UINT notification : kNotifications) {
        if (m.message == notification) return false;
      }
      return true;
  }
}

HostileMessage NextHostileMessage(Random& random, LPARAM knownPointer, bool withDialogs,
                                  bool ownThread) {
  for (;;) {
    HostileMessage m = {};
    uint32_t kind = random.Below(100);
    if (kind < 30) {
      // Every message of the plug-in window's own.
      m.message = kPluginMessages[random.Below(sizeof(kPluginMessages) / sizeof(UINT))];
      m.wParam = static_cast<WPARAM>(JunkParameter(random, knownPointer));
      m.lParam = JunkParameter(random, knownPointer);
    } else if (kind < 45) {
      m.message = WM_USER + random.Below(0x10000 - WM_USER);
      m.wParam = static_cast<WPARAM>(JunkParameter(random, knownPointer));
      m.lParam = JunkParameter(random, knownPointer);
    } else if (kind < 60) {
      m.message = WM_COMMAND;
      WORD id = random.Below(2) == 0 ? static_cast<WORD>(IDM_EXIT - 1 + random.Below(12))
                                     : static_cast<WORD>(random.Next());
      if (IsDialogCommand(id) && (!withDialogs || random.Below(8) != 0)) continue;
      m.wParam = MAKEWPARAM(id, random.Below(4) == 0 ? random.Next() : 0);
      m.lParam = random.Below(4) == 0 ? JunkParameter(random, knownPointer) : 0;
    } else if (kind < 72) {
      m.message = WM_SYSCOMMAND;
      m.wParam = random.Below(2) == 0
                     ? kSystemCommands[random.Below(sizeof(kSystemCommands) / sizeof(WPARAM))]
                     : static_cast<WPARAM>(random.Next());
      m.lParam = JunkParameter(random, knownPointer);
    } else if (kind < 82) {
      m.message = WM_SIZE;
      m.wParam = random.Below(2) == 0 ? random.Below(5) : random.Next();
      m.lParam = static_cast<LPARAM>(random.Next());
    } else {
      m.message = kNotifications[random.Below(sizeof(kNotifications) / sizeof(UINT))];
      m.wParam = static_cast<WPARAM>(JunkParameter(random, knownPointer));
      m.lParam = JunkParameter(random, knownPointer);
    }
    // On the window's own thread the context's own pointer in a detach is
    // what the context itself sends when it goes: a true detach, not junk
    // (near misses stay in). From another thread or process it is an
    // attack, and stays in.
    if (ownThread && m.message == WM_D3D_DETACH && knownPointer != 0 &&
        m.lParam == knownPointer) {
      continue;
    }
    if (!IsExcludedMessage(m)) return m;
  }
}
