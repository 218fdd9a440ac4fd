/*
 * Lets a test act inside a modal dialog while the call that opened it is still blocked. The test
 * arms the script with Start, opens the dialog over the same owner window and calls Finish when
 * the dialog has returned. In between, the owner's window procedure passes its messages to Handle,
 * which runs one step for each idle message. The helpers for combo boxes, buttons and keys are
 * meant to be called from those steps, and all callers share the one script object.
 */
#include "dialog_support.h"

#include <gtest/gtest.h>


#include "base/platform.h"
#include "fakes/fake_world.h"
#include "support/build_path.h"

// A failed load does not throw: module() stays null and error() holds the reason.
ResourceDll::ResourceDll() {
  const std::string path = BuildPath("vis_zarn.dll");
  module_ = LoadLibraryA(path.c_str());
  if (module_ == nullptr)
    error_ = "cannot load " + path + ", error " + std::to_string(GetLastError());
}

ResourceDll::~ResourceDll() {
  if (module_ != nullptr) FreeLibrary(module_);
}

namespace {

constexpr UINT_PTR SCRIPT_TIMER = 0x5151;

}  // namespace

void DialogScript::Start(HWND owner, std::vector<Step> steps, UINT timeoutMs) {
  owner_ = owner;
  dialog_ = nullptr;
  steps_ = std::move(steps);
  next_ = 0;
  timedOut_ = false;
  // The timer belongs to the owner because the dialog's modal loop also dispatches the owner's
  // messages, so the time-out arrives while the test is blocked.
  SetTimer(owner_, SCRIPT_TIMER, timeoutMs, nullptr);
}

std::string DialogScript::Finish() {
  if (owner_ != nullptr) KillTimer(owner_, SCRIPT_TIMER);
  std::string problem;
  // Checked first, because a time-out can also happen with all steps run, as when none of them
  // closes the dialog: "1 of 1 steps". The text is built before the counters are reset.
  if (timedOut_) {
    problem = "the dialog was still open at the time-out after " + std::to_string(next_) + " of " +
              std::to_string(steps_.size()) + " steps";
  } else if (next_ != steps_.size()) {
    problem = "the dialog closed after " + std::to_string(next_) + " of " +
              std::to_string(steps_.size()) + " steps";
  }
  owner_ = nullptr;
  dialog_ = nullptr;
  steps_.clear();
  next_ = 0;
  return problem;
}

bool DialogScript::Handle(HWND owner, UINT message, WPARAM wParam, LPARAM lParam) {
  if (owner != owner_) return false;
  if (message == WM_ENTERIDLE && wParam == MSGF_DIALOGBOX) {
    dialog_ = reinterpret_cast<HWND>(lParam);
    if (next_ < steps_.size()) {
      // The index moves on before the step runs, so an idle message that arrives during the step
      // cannot start it again.
      steps_[next_++](dialog_);
      // The dialog's loop waits for a message after this one: give it one,
      // so that the next step runs without waiting for anything else.
      if (IsWindow(dialog_)) PostMessageA(dialog_, WM_NULL, 0, 0);
    }
    return true;
  }
  if (message == WM_TIMER && wParam == SCRIPT_TIMER) {
    // Windows timers repeat, so this one is stopped at its first message.
    KillTimer(owner_, SCRIPT_TIMER);
    timedOut_ = true;
    // Without an idle message so far dialog_ is null, and the owner's enabled popup is taken
    // instead.
    HWND dialog = dialog_ != nullptr ? dialog_ : GetWindow(owner_, GW_ENABLEDPOPUP);
    if (dialog != nullptr) EndDialog(dialog, TIMED_OUT);
    return true;
  }
  return false;
}

DialogScript& Script() {
  static DialogScript script;
  return script;
}

namespace {

LRESULT CALLBACK ScriptOwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (Script().Handle(window, message, wParam, lParam)) return 0;
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND CreateScriptOwner(HINSTANCE instance) {
  // Registered once per process, on the first call; if that fails, later calls return null as
  // well.
  static ATOM atom = [] {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ScriptOwnerProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "DialogScriptOwner";
    return RegisterClassA(&windowClass);
  }();
  if (atom == 0) return nullptr;
  HWND window = CreateWindowExA(0, "DialogScriptOwner", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 200,
                                100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  // The dialogs take their templates from the window's instance.
  if (window != nullptr)
    SetWindowLongPtrA(window, GWLP_HINSTANCE, reinterpret_cast<LONG_PTR>(instance));
  return window;
}

ComboList ReadCombo(HWND dialog, int controlId) {
  ComboList list;
  HWND combo = GetDlgItem(dialog, controlId);
  // An absent control gives an empty list with selected at -1, just like a list without a
  // selection.
  if (combo == nullptr) return list;
  const LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    char text[128] = {};
    SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
    list.texts.push_back(text);
    list.items.push_back(reinterpret_cast<void*>(SendMessageA(combo, CB_GETITEMDATA, i, 0)));
  }
  list.selected = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
  return list;
}

void Pick(HWND dialog, int controlId, const std::string& text) {
  HWND combo = GetDlgItem(dialog, controlId);
  ASSERT_NE(combo, nullptr) << "no control " << controlId;
  // Starting at -1 searches the whole list from its first entry.
  const LRESULT index = SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(text.c_str()));
  ASSERT_NE(index, CB_ERR) << "no entry '" << text << "' in control " << controlId;
  SendMessageA(combo, CB_SETCURSEL, index, 0);
  // CB_SETCURSEL does not notify the parent, so the message a user's choice would cause is sent by
  // hand.
  SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(controlId, CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
}

void Click(HWND dialog, int buttonId) {
  HWND button = GetDlgItem(dialog, buttonId);
  ASSERT_NE(button, nullptr) << "no button " << buttonId;
  SendMessageA(button, BM_CLICK, 0, 0);
}

// Posted, so that the dialog's loop sees the key as it sees typed ones.
void PressEscape(HWND dialog) {
  HWND focus = GetFocus();
  // The key goes to the focused control if it is in the dialog, otherwise to the dialog itself, as
  // the test's desktop may give it no focus.
  HWND target = (focus == dialog || IsChild(dialog, focus)) ? focus : dialog;
  PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 1);
  PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0xC0000001);
}

void ClickCloseBox(HWND dialog) {
  PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

const GUID ACME_DRIVER_GUID = {
    0x0acde001, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
const GUID ACME_DEVICE_GUID = {
    0x0acde002, 0x1111, 0x2222, {0x33, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};

void AddAcmeDriver(FakeWorld& world) {
  FakeDriverConfig& acme = world.AddDriver();
  acme.guid = ACME_DRIVER_GUID;
  acme.name = "Acme Voodoo";
  acme.description = "Acme 3D";
  acme.modes = {FakeMode(640, 480, 16), FakeMode(512, 384, 16)};
  acme.devices = {
      FakeDeviceEntry(ACME_DEVICE_GUID, D3DCOLOR_RGB, DDBD_16, DDBD_16, "Acme Glide", "Glide")};
}

namespace {

std::string g_shownMessageBoxes;

int WINAPI RecordMessageBox(HWND, LPCSTR text, LPCSTR, UINT) {
  // The quotes make a box with an empty text leave a trace too, so the result is "" only when none
  // was shown.
  g_shownMessageBoxes += std::string("\"") + (text != nullptr ? text : "") + "\" ";
  return IDOK;
}

}  // namespace

void RecordMessageBoxes() {
  g_shownMessageBoxes.clear();
  g_platform.MessageBoxA = RecordMessageBox;
}

std::string ShownMessageBoxTexts() {
  return g_shownMessageBoxes;
}
