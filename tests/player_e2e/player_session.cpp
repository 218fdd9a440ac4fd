/*
 * Steers a running player from another process through window messages alone. Start records the
 * process id that later window searches use, ReadyWindow yields the window that OpenFromMenu and
 * PickMode work on, and Quit ends the run. Waits go through WaitUntil, which calls
 * AnswerMessageBox on each round, so box texts gather in boxes_ while a step is waiting. Messages
 * that need an answer are sent with a time limit, and those that may start a modal loop or close a
 * window are posted.
 */
#include "player_session.h"

#include <cstdio>
#include <cstring>

#include "base/plugin_messages.h"
#include "ui/resource.h"

namespace {
// A message box keeps its text in this static control.
constexpr int kMessageBoxText = 0xFFFF;
}  // namespace

std::string Text(const Size& size) {
  return std::to_string(size.width) + " x " + std::to_string(size.height);
}
void PrintTo(const Size& size, std::ostream* out) { *out << Text(size); }

Size DisplaySize() {
  RECT rect = {};
  GetWindowRect(GetDesktopWindow(), &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

std::string WindowText(HWND window) {
  char text[256] = "";
  DWORD_PTR copied = 0;
  // A window that does not answer in time gives the same empty text as one without text; longer
  // texts are cut to 255 characters.
  if (!SendMessageTimeoutA(window, WM_GETTEXT, sizeof(text), reinterpret_cast<LPARAM>(text),
                           SMTO_ABORTIFHUNG, kSendMs, &copied)) {
    return "";
  }
  return text;
}

std::string LastCapture(const std::string& dir) {
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((dir + "\\frame_*.png").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return "";
  std::string last;
  do {
    // The search promises no order, so the greatest name by byte comparison wins: frame_0010.png
    // beats frame_0009.png, but frame_9.png would beat frame_10.png.
    if (last.empty() || std::strcmp(found.cFileName, last.c_str()) > 0) last = found.cFileName;
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return dir + "\\" + last;
}

std::vector<unsigned char> ReadBytes(const std::string& path) {
  std::vector<unsigned char> bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened gives the same empty result as an empty file.
  if (file == nullptr) return bytes;
  unsigned char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof(buffer), file)) > 0) {
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  std::fclose(file);
  return bytes;
}

bool PlayerSession::Start(const std::string& arguments, const std::string& tag) {
  if (!demo_.Start(arguments, tag)) return false;
  id_ = GetProcessId(demo_.Handle());
  return true;
}

HWND PlayerSession::ReadyWindow() {
  HWND window = WindowOfProcess(id_, false);
  DWORD_PTR ready = 0;
  if (window == nullptr ||
      !SendMessageTimeoutA(window, WM_D3D_IS_READY, 0, 0, SMTO_ABORTIFHUNG, kSendMs, &ready) ||
      ready != 1) {
    return nullptr;
  }
  return window;
}

HWND PlayerSession::OpenFromMenu(HWND window, char menuKey, char itemKey) {
  // Posted, since a send would not return until the menu's modal loop had ended.
  PostMessageA(window, WM_SYSCOMMAND, SC_KEYMENU, menuKey);
  if (!WaitUntil(kStepMs, [] {
        HWND popup = FindWindowA("#32768", nullptr);
        return popup != nullptr && IsWindowVisible(popup);
      })) {
    return nullptr;
  }
  // The menu's loop takes the key from the window's queue.
  PostMessageA(window, WM_CHAR, itemKey, 0);
  HWND dialog = nullptr;
  WaitUntil(kStepMs, [&] { return (dialog = WindowOfProcess(id_, true, window)) != nullptr; });
  return dialog;
}

std::string PlayerSession::PickMode(HWND window, const std::string& entry) {
  HWND dialog = OpenFromMenu(window, 'd', 'm');
  if (dialog == nullptr) return "the Modes dialog did not open from the Drivers menu";
  HWND list = GetDlgItem(dialog, IDC_MODE_COMBO);
  if (list == nullptr) return "the dialog that opened has no mode list";
  // Starts as "not found", so a send that times out takes the error path below.
  DWORD_PTR index = static_cast<DWORD_PTR>(CB_ERR);
  SendMessageTimeoutA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(entry.c_str()), SMTO_ABORTIFHUNG, kSendMs, &index);
  if (static_cast<LRESULT>(index) == CB_ERR) {
    // Closes the dialog, so that a failed pick does not leave it open.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    return "the Modes dialog does not list \"" + entry + "\"";
  }
  DWORD_PTR ignored = 0;
  SendMessageTimeoutA(list, CB_SETCURSEL, index, 0, SMTO_ABORTIFHUNG, kSendMs, &ignored);
  // CB_SETCURSEL does not notify the parent, so the notification is posted by hand, ahead of IDOK
  // in the same queue.
  PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_MODE_COMBO, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(list));
  PostMessageA(dialog, WM_COMMAND, IDOK, 0);
  if (!WaitUntil(kStepMs, [&] { return !IsWindow(dialog); })) return "the dialog stayed after OK";
  return "";
}

DemoResult PlayerSession::Quit() {
  HWND window = WindowOfProcess(id_, false);
  if (window != nullptr) {
    // Repeat count 1 and scan code 1 (Escape); the key-up adds bits 30 and 31, for a key that was
    // down and is now released.
    PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 0x00010001);
    PostMessageA(window, WM_KEYUP, VK_ESCAPE, 0xC0010001);
  }
  // The condition never holds, so this lasts until the player ends or kStartMs pass, answering
  // message boxes meanwhile.
  WaitUntil(kStartMs, [] { return false; });
  return demo_.Wait(1000);
}

void PlayerSession::AnswerMessageBox() {
  HWND box = WindowOfProcess(id_, true);
  // The plug-in window's own dialogs are the steps' to answer (the About
  // box's labels have a message box's text id too).
  HWND plugin = WindowOfProcess(id_, false);
  if (box == nullptr || (plugin != nullptr && GetWindow(box, GW_OWNER) == plugin) ||
      GetDlgItem(box, kMessageBoxText) == nullptr) {
    return;
  }
  // Read before the answer is posted, as the box is gone once it handles IDOK.
  boxes_ += WindowText(GetDlgItem(box, kMessageBoxText)) + "\n";
  PostMessageA(box, WM_COMMAND, IDOK, 0);
}

