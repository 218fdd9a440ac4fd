#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "dialog_support.h"
#include "fakes/fake_core.h"
#include "fakes/fake_world.h"
#include "ui/dialogs.h"
#include "ui/resource.h"

namespace {

const GUID DISPLAY2_GUID = {0x7e570302, 0x1234, 0x5678, {0x9a, 0xbc, 0xde, 0xf0, 0x11, 0x22, 0x33, 0x44}};

// The driver dialog over a machine with a second monitor at 'area': the
// primary display driver and the second monitor's own driver, listed by
// the enumeration that names monitors.
class MonitorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(dll_.module(), nullptr) << dll_.error();
    FakeResetAll();
    FreeCatalogue();
    owner_ = CreateScriptOwner(dll_.module());
    ASSERT_NE(owner_, nullptr);
  }

  void TearDown() override {
    if (owner_ != nullptr) DestroyWindow(owner_);
    FreeCatalogue();
    EXPECT_EQ(ShownMessageBoxTexts(), "") << "message boxes were shown";
    world_.reset();
    EXPECT_EQ(FakeLive::Count(), 0) << "still alive: " << FakeLive::Describe();
  }

  void UseSecondMonitor(const RECT& area) {
    FreeCatalogue();
    world_ = std::make_unique<FakeWorld>();
    world_->AddWineDriver();
    FakeDriverConfig& second = world_->AddWineDriver();
    second.guid = DISPLAY2_GUID;
    second.name = "\\\\.\\DISPLAY2";
    second.monitor = world_->AddMonitor(area, "\\\\.\\DISPLAY2");
    world_->offerEnumerateEx = true;
    world_->Install();
    RecordMessageBoxes();
    ASSERT_EQ(BuildCatalogue(), 0);
    ASSERT_EQ(g_driverCount, 2u);
  }

  // The driver list as the dialog shows it, with the pixels each entry's
  // text needs in the combo box's font and the width of the box's field.
  struct DriverList {
    ComboList combo;
    std::vector<LONG> needed;
    LONG field = 0;
  };
  DriverList ShowDriverList() {
    ChangeDialogState state = {g_firstDriver, g_firstDriver, nullptr, nullptr, nullptr, nullptr};
    DriverList list;
    Script().Start(owner_, {[&](HWND dialog) {
                     list.combo = ReadCombo(dialog, IDC_DRIVER_COMBO);
                     HWND combo = GetDlgItem(dialog, IDC_DRIVER_COMBO);
                     COMBOBOXINFO info = {};
                     info.cbSize = sizeof(info);
                     if (GetComboBoxInfo(combo, &info)) {
                       list.field = info.rcItem.right - info.rcItem.left;
                     }
                     HDC dc = GetDC(combo);
                     HGDIOBJ old = SelectObject(
                         dc, reinterpret_cast<HFONT>(SendMessageA(combo, WM_GETFONT, 0, 0)));
                     for (const std::string& text : list.combo.texts) {
                       SIZE size = {};
                       GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()),
                                             &size);
                       list.needed.push_back(size.cx);
                     }
                     SelectObject(dc, old);
                     ReleaseDC(combo, dc);
                     Click(dialog, IDCANCEL);
                   }});
    DialogBoxParamA(dll_.module(), MAKEINTRESOURCEA(IDD_CHANGE_DRIVER), owner_, ChangeDlgProc,
                    reinterpret_cast<LPARAM>(&state));
    EXPECT_EQ(Script().Finish(), "");
    return list;
  }

  ResourceDll dll_;
  std::unique_ptr<FakeWorld> world_;
  HWND owner_ = nullptr;
};

// A further monitor's driver is named by its device name and size, and the
// whole text shows in the box's field (with a tenth to spare, as Windows
// draws the font somewhat wider than Wine), also for a very large monitor
// left of and above the primary one.
TEST_F(MonitorDialogTest, TheSecondMonitorsEntrySaysWhereItIsAndFitsTheList) {
  const struct {
    RECT area;
    const char* entry;
  } cases[] = {
      {{1024, 0, 1824, 600}, "\\\\.\\DISPLAY2, 800 x 600"},
      {{-7680, -4320, 0, 0}, "\\\\.\\DISPLAY2, 7680 x 4320"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    UseSecondMonitor(c.area);
    const DriverList list = ShowDriverList();
    std::vector<std::string> texts = list.combo.texts;
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{c.entry, "display (Primary)"}));
    EXPECT_EQ(list.combo.SelectedText(), "display (Primary)");
    ASSERT_GT(list.field, 0);
    for (size_t i = 0; i < list.needed.size(); ++i) {
      EXPECT_GE(list.field, list.needed[i] + list.needed[i] / 10)
          << "\"" << list.combo.texts[i] << "\" needs " << list.needed[i] << " pixels, the field has "
          << list.field;
    }
  }
}

}  // namespace
