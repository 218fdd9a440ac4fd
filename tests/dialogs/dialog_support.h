#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The built vis_zarn.dll, loaded for its dialog templates.
class ResourceDll {
 public:
  ResourceDll();
  ~ResourceDll();
  HMODULE module() const { return module_; }
  const std::string& error() const { return error_; }

 private:
  HMODULE module_ = nullptr;
  std::string error_;
};

// Drives a modal dialog from inside its own loop. The dialog sends
// WM_ENTERIDLE to its owner whenever its queue runs empty; each time, the
// next step runs on the dialog. The owner's window procedure must pass its
// messages to Handle first. A dialog still open after the time-out is ended
// with TIMED_OUT.
class DialogScript {
 public:
  using Step = std::function<void(HWND dialog)>;
  static constexpr INT_PTR TIMED_OUT = 0x7171;

  // Arms the script for the next dialog owned by 'owner'.
  void Start(HWND owner, std::vector<Step> steps, UINT timeoutMs = 10000);
  // Disarms it; says what went wrong, or "" when every step ran in time.
  std::string Finish();
  // True when the message was the script's.
  bool Handle(HWND owner, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  HWND owner_ = nullptr;
  HWND dialog_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  bool timedOut_ = false;
};

// The one script of the test process (dialogs are modal: one at a time).
DialogScript& Script();

// A top-level window that hands its messages to the script, for dialog
// procedures run without the plug-in window.
HWND CreateScriptOwner(HINSTANCE instance);

// One combo box as the user sees it.
struct ComboList {
  std::vector<std::string> texts;
  std::vector<void*> items;  // the item data of each entry
  int selected = -1;
  std::string SelectedText() const { return selected >= 0 ? texts[selected] : "<none>"; }
  void* SelectedItem() const { return selected >= 0 ? items[selected] : nullptr; }
};
ComboList ReadCombo(HWND dialog, int controlId);

// What the user does: pick an entry by its text (as closing the list on
// it), press a button, press Escape, click the close box.
void Pick(HWND dialog, int controlId, const std::string& text);
void Click(HWND dialog, int buttonId);
void PressEscape(HWND dialog);
void ClickCloseBox(HWND dialog);

class FakeWorld;

// The second driver both dialog fixtures list beside the primary one: a
// driver with a GUID, two 16-bit modes and one hardware device.
extern const GUID ACME_DRIVER_GUID;
extern const GUID ACME_DEVICE_GUID;
void AddAcmeDriver(FakeWorld& world);

// Message boxes of the code under test, recorded through the seam instead
// of shown: a real modal box would wait for a person, and a test must fail
// instead. RecordMessageBoxes installs the recorder (after anything that
// resets the seam) with no box recorded; ShownMessageBoxTexts lists the
// texts of those shown since, "" when none was.
void RecordMessageBoxes();
std::string ShownMessageBoxTexts();
