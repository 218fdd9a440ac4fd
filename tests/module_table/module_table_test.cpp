/*
 * Checks the plug-in's header, its four module records and the callbacks they carry, called
 * in-process as a player would call them. The callbacks work on globals (current module, effect
 * kind, instance and window handles), so tests set the ones they depend on first and clear some of
 * them afterwards. System calls go through g_platform: a test puts its own functions there, runs
 * the callback and calls ResetPlatform before it checks anything.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/platform.h"
#include "plugin/startup.h"
#include "base/current_module.h"
#include "plugin/module_table.h"

namespace {

// What one record is expected to hold, and the effect that rendering with it selects.
struct ModuleRow {
  int index;
  const char* description;  // null: no record
  int waveformChannels;
  EffectKind effect;
};

// Kept in index order: FourRecords compares each record with those of the lower indices, which
// must have been stored by then.
const ModuleRow kModules[] = {
    {0, "Nice Oscilloscope", 2, EFFECT_OSCILLOSCOPE},
    {1, "3D Ribbon", 2, EFFECT_RIBBON},
    {2, "Color Circle", 2, EFFECT_COLOR_CIRCLE},
    {3, "3D Carpet", 1, EFFECT_CARPET},
};

TEST(ModuleTable, Header) {
  VisHeader* header = winampVisGetHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(winampVisGetHeader(), header);
  EXPECT_EQ(header->interfaceVersion, 0x101);
  EXPECT_STREQ(header->libraryDescription, "Quillonde's plug-in");
  EXPECT_EQ(header->moduleAt, &VisGetModule);
  // The version is the first four bytes of the record.
  unsigned char bytes[4];
  // Read as raw bytes to fix both position and byte order: 0x101 stored low byte first is 01 01 00
  // 00.
  std::memcpy(bytes, header, 4);
  EXPECT_EQ(bytes[0], 0x01);
  EXPECT_EQ(bytes[1], 0x01);
  EXPECT_EQ(bytes[2], 0x00);
  EXPECT_EQ(bytes[3], 0x00);
}

TEST(ModuleTable, IndicesOutsideTheTableHaveNoRecord) {
  // 4 is the first index past the table. The lowest int is written as a difference because
  // 2147483648 does not fit an int, so negating it would not give an int constant.
  for (int index : {-1, 4, 5, -2147483647 - 1, 2147483647}) {
    EXPECT_EQ(VisGetModule(index), nullptr) << "index " << index;
    EXPECT_EQ(winampVisGetHeader()->moduleAt(index), nullptr) << "index " << index;
  }
}

TEST(ModuleTable, FourRecords) {
  const VisModule* seen[4] = {};
  for (const ModuleRow& row : kModules) {
    SCOPED_TRACE(row.description);
    VisModule* module = VisGetModule(row.index);
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(VisGetModule(row.index), module) << "the same index gives the same record";
    // No two indices may share a record, since the player writes its own fields into each one.
    for (int other = 0; other < row.index; ++other) EXPECT_NE(seen[other], module);
    seen[row.index] = module;

    EXPECT_STREQ(module->moduleDescription, row.description);
    EXPECT_EQ(module->renderLatency, 5);
    EXPECT_EQ(module->renderDelay, 5);
    EXPECT_EQ(module->spectrumChannelCount, 0);
    EXPECT_EQ(module->waveformChannelCount, row.waveformChannels);
    EXPECT_EQ(module->onConfig, &VisConfig);
    EXPECT_EQ(module->onInit, &VisInit);
    EXPECT_EQ(module->onRender, &VisRender);
    EXPECT_EQ(module->onQuit, &VisQuit);
    EXPECT_EQ(module->pluginData, nullptr);
  }
}

// Fields the player fills start out zero. Checked on the raw bytes of the
// carpet record, which no other test here writes into.
TEST(ModuleTable, HostFieldsStartZero) {
  const VisModule* module = VisGetModule(3);
  EXPECT_EQ(module->hostWindow, nullptr);
  EXPECT_EQ(module->libraryInstance, nullptr);
  EXPECT_EQ(module->sampleRate, 0);
  EXPECT_EQ(module->channelCount, 0);
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(module);
  // The loop covers 2304 bytes, from offset 36 to 2339. The fixed offsets count on the record's
  // 32-bit layout, so a change to its fields or to the pointer size moves them.
  for (size_t offset = 36; offset < 2340; ++offset) {
    ASSERT_EQ(bytes[offset], 0) << "audio byte at offset " << offset;
  }
}

TEST(ModuleTable, RenderRecordsTheModuleAndItsEffect) {
  for (const ModuleRow& row : kModules) {
    VisModule* module = VisGetModule(row.index);
    // Rendering is called without a start-up. It must still answer 0 and record both the module
    // and the effect.
    EXPECT_EQ(module->onRender(module), 0);
    EXPECT_EQ(g_currentModule, module);
    EXPECT_EQ(g_effectKind, row.effect) << row.description;
  }
}

TEST(ModuleTable, RenderWithAForeignRecordKeepsTheEffect) {
  VisModule foreign{};
  // Before any record of ours has rendered, the effect stays none.
  g_effectKind = EFFECT_NONE;
  EXPECT_EQ(VisRender(&foreign), 0);
  EXPECT_EQ(g_currentModule, &foreign);
  EXPECT_EQ(g_effectKind, EFFECT_NONE);

  // A copy of one of our records is still foreign: the address decides.
  VisModule copy = *VisGetModule(1);
  // Rendering the carpet first gives the effect a known value. The copy is of the ribbon record,
  // so the effect would turn to ribbon if the contents decided.
  EXPECT_EQ(VisRender(VisGetModule(3)), 0);
  EXPECT_EQ(VisRender(&copy), 0);
  EXPECT_EQ(g_currentModule, &copy);
  EXPECT_EQ(g_effectKind, EFFECT_CARPET);
  // The global still points at a local record that ends with this test.
  g_currentModule = nullptr;
}

// One recorded call. The texts are copied into strings, so they can be examined after the callback
// has returned.
struct MessageBoxCall {
  HWND owner;
  std::string text;
  std::string caption;
  UINT type;
};
// Global because the recorder is a plain function pointer and can carry no state. Each test that
// reads it clears it first.
std::vector<MessageBoxCall> g_messageBoxes;

// Answers as if OK had been pressed, so no box waits for a user. A null text is stored as a
// marker, because a std::string must not be built from a null pointer.
int WINAPI RecordMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  g_messageBoxes.push_back({owner, text ? text : "<null>", caption ? caption : "<null>", type});
  return IDOK;
}

TEST(ModuleTable, ConfigShowsTheAboutBoxOwnedByTheHost) {
  VisModule module{};
  // The made-up handle is never used as a window: the recorder only stores it. The null owner
  // covers a player without one.
  for (HWND owner : {reinterpret_cast<HWND>(0x1234), static_cast<HWND>(nullptr)}) {
    module.hostWindow = owner;
    g_messageBoxes.clear();
    g_platform.MessageBoxA = RecordMessageBox;
    VisConfig(&module);
    // Restored before the checks, because a failing ASSERT leaves the test at once and would keep
    // the recorder installed for later tests.
    ResetPlatform();

    ASSERT_EQ(g_messageBoxes.size(), 1u);
    const MessageBoxCall& call = g_messageBoxes[0];
    EXPECT_EQ(call.owner, owner);
    EXPECT_EQ(call.caption, "About");
    EXPECT_EQ(call.type, static_cast<UINT>(MB_OK));
    const size_t lineEnd = call.text.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos) << call.text;
    EXPECT_EQ(call.text.substr(0, lineEnd), "Quillonde");
    // Skips the two characters of the line break. What remains must be a single line containing an
    // @.
    const std::string address = call.text.substr(lineEnd + 2);
    EXPECT_NE(address.find('@'), std::string::npos) << address;
    EXPECT_EQ(address.find('\n'), std::string::npos) << "more than two lines: " << call.text;
  }
}

BOOL WINAPI FailVersionQuery(OSVERSIONINFOA*) {
  return FALSE;
}
HMODULE WINAPI FailLoadLibrary(LPCSTR) {
  return nullptr;
}

// With the version query failing, start-up stops before it creates
// anything; the instance handle has been stored all the same.
TEST(ModuleTable, InitStoresTheInstanceAndReportsAFailedStart) {
  VisModule module{};
  // The test program's own handle, which is not null, so it can be told from the null put into
  // g_hInstance below.
  module.libraryInstance = GetModuleHandleA(nullptr);
  g_hInstance = nullptr;
  g_messageBoxes.clear();
  g_platform.GetVersionExA = FailVersionQuery;
  g_platform.LoadLibraryA = FailLoadLibrary;
  g_platform.MessageBoxA = RecordMessageBox;
  const int result = VisInit(&module);
  ResetPlatform();
  EXPECT_EQ(g_hInstance, module.libraryInstance);
  EXPECT_NE(result, 0);
  EXPECT_EQ(g_hWnd, nullptr);
  // Quit is also called after a failed start, when there is no window.
  VisQuit(&module);
  g_hInstance = nullptr;
}

// A host that passes no record is refused: config shows nothing, init
// fails without starting anything.
TEST(ModuleTable, ANullRecordIsRefused) {
  g_messageBoxes.clear();
  // Installed although no box is expected: one shown by mistake is then recorded instead of
  // halting the run.
  g_platform.MessageBoxA = RecordMessageBox;
  g_hInstance = nullptr;
  VisConfig(nullptr);
  const int result = VisInit(nullptr);
  ResetPlatform();
  EXPECT_TRUE(g_messageBoxes.empty()) << "config showed a box without a record";
  EXPECT_NE(result, 0) << "init reported success without a record";
  EXPECT_EQ(g_hInstance, nullptr);
  EXPECT_EQ(g_hWnd, nullptr);
}

}  // namespace
