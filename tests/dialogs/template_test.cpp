#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialog_support.h"
#include "ui/resource.h"

namespace {

// One control of an extended dialog template, as stored in the library.
struct TemplateControl {
  int id;
  WORD classAtom;  // 0x80 button, 0x82 static, 0x85 combo box
  std::string text;
  DWORD style;
  DWORD exStyle;
  short x, y, cx, cy;
};

struct DialogTemplate {
  DWORD style = 0;
  short cx = 0, cy = 0;
  std::string title;
  WORD pointSize = 0;
  std::string font;
  std::vector<TemplateControl> controls;
};

// Reads the fields of DLGTEMPLATEEX and DLGITEMTEMPLATEEX in their order.
class TemplateReader {
 public:
  explicit TemplateReader(const BYTE* data) : at_(data), start_(data) {}
  WORD Word() {
    WORD value;
    memcpy(&value, at_, 2);
    at_ += 2;
    return value;
  }
  DWORD Dword() {
    DWORD value;
    memcpy(&value, at_, 4);
    at_ += 4;
    return value;
  }
  std::string String() {
    std::string text;
    for (WORD c = Word(); c != 0; c = Word()) text.push_back(static_cast<char>(c));
    return text;
  }
  // A string or an ordinal: 0xffff followed by the ordinal.
  WORD OrdinalOrString(std::string* text) {
    WORD first;
    memcpy(&first, at_, 2);
    if (first == 0xffff) {
      at_ += 2;
      return Word();
    }
    *text = String();
    return 0;
  }
  void AlignDword() {
    while ((at_ - start_) % 4 != 0) ++at_;
  }
  void Skip(size_t bytes) { at_ += bytes; }

 private:
  const BYTE* at_;
  const BYTE* start_;
};

// A template may name a predefined class by its atom or by its name.
WORD ClassAtom(const std::string& name) {
  static const struct {
    const char* name;
    WORD atom;
  } classes[] = {{"button", 0x80},  {"edit", 0x81},      {"static", 0x82},
                 {"listbox", 0x83}, {"scrollbar", 0x84}, {"combobox", 0x85}};
  for (const auto& c : classes) {
    if (lstrcmpiA(name.c_str(), c.name) == 0) return c.atom;
  }
  return 0;
}

bool ReadTemplate(HMODULE module, int id, DialogTemplate* out, std::string* error) {
  HRSRC info = FindResourceA(module, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
  if (info == nullptr) {
    *error = "no dialog " + std::to_string(id);
    return false;
  }
  const auto* data = static_cast<const BYTE*>(LockResource(LoadResource(module, info)));
  TemplateReader reader(data);
  if (reader.Word() != 1 || reader.Word() != 0xffff) {
    *error = "dialog " + std::to_string(id) + " is not an extended template";
    return false;
  }
  reader.Dword();  // help id
  reader.Dword();  // extended style
  out->style = reader.Dword();
  const WORD count = reader.Word();
  reader.Word();  // x
  reader.Word();  // y
  out->cx = static_cast<short>(reader.Word());
  out->cy = static_cast<short>(reader.Word());
  std::string ignored;
  reader.OrdinalOrString(&ignored);  // menu
  reader.OrdinalOrString(&ignored);  // class
  out->title = reader.String();
  if (out->style & DS_SETFONT) {
    out->pointSize = reader.Word();
    reader.Word();   // weight
    reader.Skip(2);  // italic, character set
    out->font = reader.String();
  }
  for (WORD i = 0; i < count; ++i) {
    reader.AlignDword();
    TemplateControl control{};
    reader.Dword();  // help id
    control.exStyle = reader.Dword();
    control.style = reader.Dword();
    control.x = static_cast<short>(reader.Word());
    control.y = static_cast<short>(reader.Word());
    control.cx = static_cast<short>(reader.Word());
    control.cy = static_cast<short>(reader.Word());
    control.id = static_cast<int>(reader.Dword());
    std::string className;
    control.classAtom = reader.OrdinalOrString(&className);
    if (control.classAtom == 0) control.classAtom = ClassAtom(className);
    reader.OrdinalOrString(&control.text);
    reader.Skip(reader.Word());  // creation data
    out->controls.push_back(control);
  }
  return true;
}

constexpr WORD BUTTON = 0x80;
constexpr WORD STATIC = 0x82;
constexpr WORD COMBOBOX = 0x85;
constexpr DWORD CHILD = WS_CHILD | WS_VISIBLE;
constexpr DWORD DIALOG_STYLE =
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_3DLOOK;

struct ExpectedDialog {
  int id;
  const char* title;
  DWORD style;
  short cx, cy;
  std::vector<TemplateControl> controls;
};

std::string Describe(const TemplateControl& c) {
  char text[200];
  snprintf(text, sizeof(text), "id %d class 0x%x \"%s\" style 0x%lx ex 0x%lx at %d,%d %dx%d", c.id,
           c.classAtom, c.text.c_str(), c.style, c.exStyle, c.x, c.y, c.cx, c.cy);
  return text;
}

// The four dialogs, control by control: the labels with their blanks, the
// combo boxes that sort themselves (drivers, devices) and those that keep
// the order of insertion (modes), and the mode lists aligned right.
TEST(DialogTemplates, MatchTheirLayout) {
  ResourceDll dll;
  ASSERT_NE(dll.module(), nullptr) << dll.error();

  const ExpectedDialog dialogs[] = {
      {IDD_ABOUT,
       "About",
       DIALOG_STYLE | WS_VISIBLE,
       186,
       65,
       {
           {IDOK, BUTTON, "OK", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 75, 46, 35, 14},
           {-1, STATIC, "Plugin for Winamp", CHILD | SS_CENTER | WS_GROUP, 0, 61, 5, 65, 15},
           // The maker's line: its text is checked to be there, not what it says.
           {-1, STATIC, "*", CHILD | SS_CENTER | WS_GROUP, 0, 20, 25, 145, 12},
       }},
      {IDD_CHANGE_MODE,
       "Change Mode",
       DIALOG_STYLE,
       186,
       95,
       {
           {-1, STATIC, "Modes:  (compatible with current D3D device)", CHILD | SS_LEFT | WS_GROUP,
            0, 7, 7, 172, 8},
           {IDC_MODE_COMBO, COMBOBOX, "",
            CHILD | CBS_SIMPLE | CBS_AUTOHSCROLL | WS_VSCROLL | WS_TABSTOP, WS_EX_RIGHT, 7, 20, 172,
            50},
           {IDOK, BUTTON, "OK", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 71, 74, 50, 14},
           {IDCANCEL, BUTTON, "Cancel", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, 129, 74, 50, 14},
       }},
      {IDD_CHANGE_DRIVER,
       "Change Driver, D3D Device, Mode",
       DIALOG_STYLE,
       186,
       95,
       {
           {-1, STATIC, "Drivers:", CHILD | SS_LEFT | WS_GROUP, 0, 7, 7, 36, 8},
           {IDC_DRIVER_COMBO, COMBOBOX, "",
            CHILD | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 45, 7, 134, 45},
           {-1, STATIC, "Devices:", CHILD | SS_LEFT | WS_GROUP, 0, 7, 32, 36, 8},
           {IDC_DEVICE_COMBO, COMBOBOX, "",
            CHILD | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 45, 30, 134, 45},
           {-1, STATIC, "Modes:", CHILD | SS_LEFT | WS_GROUP, 0, 7, 57, 36, 8},
           {IDC_MODE_COMBO, COMBOBOX, "", CHILD | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP,
            WS_EX_RIGHT, 45, 54, 134, 45},
           {IDOK, BUTTON, "OK", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 73, 74, 50, 14},
           {IDCANCEL, BUTTON, "Cancel", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, 129, 74, 50, 14},
       }},
      {IDD_CHANGE_DEVICE,
       "Change Direct3D Device",
       DIALOG_STYLE,
       186,
       95,
       {
           {-1, STATIC, "Direct3D Devices:", CHILD | SS_LEFT | WS_GROUP, 0, 7, 6, 172, 8},
           {IDC_DEVICE_COMBO, COMBOBOX, "",
            CHILD | CBS_DROPDOWN | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 7, 18, 172, 45},
           {-1, STATIC, "Modes: (compatible with current D3D device)", CHILD | SS_LEFT | WS_GROUP,
            0, 7, 40, 172, 8},
           {IDC_MODE_COMBO, COMBOBOX, "", CHILD | CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP,
            WS_EX_RIGHT, 7, 50, 172, 45},
           {IDOK, BUTTON, "OK", CHILD | BS_DEFPUSHBUTTON | WS_TABSTOP, 0, 71, 74, 50, 14},
           {IDCANCEL, BUTTON, "Cancel", CHILD | BS_PUSHBUTTON | WS_TABSTOP, 0, 129, 74, 50, 14},
       }},
  };

  for (const ExpectedDialog& expected : dialogs) {
    SCOPED_TRACE(expected.title);
    DialogTemplate actual;
    std::string error;
    ASSERT_TRUE(ReadTemplate(dll.module(), expected.id, &actual, &error)) << error;
    EXPECT_EQ(actual.title, expected.title);
    EXPECT_EQ(actual.style, expected.style)
        << std::hex << "expected 0x" << expected.style << ", got 0x" << actual.style;
    EXPECT_EQ(actual.cx, expected.cx);
    EXPECT_EQ(actual.cy, expected.cy);
    EXPECT_EQ(actual.font, "MS Sans Serif");
    EXPECT_EQ(actual.pointSize, 8);
    ASSERT_EQ(actual.controls.size(), expected.controls.size());
    for (size_t i = 0; i < expected.controls.size(); ++i) {
      TemplateControl want = expected.controls[i];
      const TemplateControl& got = actual.controls[i];
      if (want.text == "*") {
        EXPECT_FALSE(got.text.empty()) << "control " << i << " has no text";
        want.text = got.text;
      }
      EXPECT_EQ(Describe(got), Describe(want)) << "control " << i;
    }
  }
}

INT_PTR CALLBACK InertDialogProc(HWND, UINT, WPARAM, LPARAM) {
  return FALSE;
}

struct LabelFit {
  std::string dialog, text;
  SIZE needed;     // the text's extent in the control's font
  RECT available;  // the control's client rectangle
};

BOOL CALLBACK MeasureLabel(HWND control, LPARAM param) {
  char className[16] = {};
  GetClassNameA(control, className, sizeof(className));
  if (lstrcmpiA(className, "Static") != 0) return TRUE;
  auto* fits = reinterpret_cast<std::vector<LabelFit>*>(param);
  char text[256] = {};
  GetWindowTextA(control, text, sizeof(text));
  LabelFit fit{"", text, {0, 0}, {0, 0, 0, 0}};
  HDC dc = GetDC(control);
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  GetTextExtentPoint32A(dc, text, lstrlenA(text), &fit.needed);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  GetClientRect(control, &fit.available);
  fits->push_back(fit);
  return TRUE;
}

// Every label of the four dialogs shows its whole text on one line: a
// static control wraps a text wider than itself at a word and cuts the
// rest off below (the mode dialog's label showed only up to "D3D"). Each is
// measured in the font the dialog gives it, here Wine's. Windows draws the
// same font with somewhat other widths, so each label also keeps a tenth of
// its text's width to spare.
TEST(DialogTemplates, EveryLabelHasRoomForItsText) {
  ResourceDll dll;
  ASSERT_NE(dll.module(), nullptr) << dll.error();
  const struct {
    int id;
    const char* name;
  } dialogs[] = {{IDD_ABOUT, "About"},
                 {IDD_CHANGE_MODE, "Change Mode"},
                 {IDD_CHANGE_DRIVER, "Change Driver"},
                 {IDD_CHANGE_DEVICE, "Change Device"}};
  std::vector<LabelFit> fits;
  for (const auto& d : dialogs) {
    HWND dialog = CreateDialogParamA(dll.module(), MAKEINTRESOURCEA(d.id), nullptr,
                                     InertDialogProc, 0);
    ASSERT_NE(dialog, nullptr) << d.name;
    const size_t before = fits.size();
    EnumChildWindows(dialog, MeasureLabel, reinterpret_cast<LPARAM>(&fits));
    EXPECT_GT(fits.size(), before) << d.name << " has no label";
    for (size_t i = before; i < fits.size(); ++i) fits[i].dialog = d.name;
    DestroyWindow(dialog);
  }
  for (const LabelFit& fit : fits) {
    SCOPED_TRACE(fit.dialog + ": \"" + fit.text + "\"");
    const LONG width = fit.available.right - fit.available.left;
    const LONG height = fit.available.bottom - fit.available.top;
    EXPECT_GE(width, fit.needed.cx + fit.needed.cx / 10)
        << "the text is " << fit.needed.cx << " pixels wide, the label " << width;
    EXPECT_GE(height, fit.needed.cy)
        << "the text is " << fit.needed.cy << " pixels high, the label " << height;
  }
}

}  // namespace
