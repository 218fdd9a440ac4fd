#include <gtest/gtest.h>

#include <string>

#include "plugin/module_table.h"
#include "support/build_path.h"

namespace {

// The player's view: load the built library, look up its one export by name
// and walk the module getter until it answers null.
TEST(ShippedLibrary, HeaderAndModulesThroughTheExport) {
  const std::string path = BuildPath("vis_zarn.dll");
  HMODULE library = LoadLibraryA(path.c_str());
  ASSERT_NE(library, nullptr) << "cannot load " << path << ", error " << GetLastError();

  using GetHeader = VisHeader*(__cdecl*)();
  auto getHeader = reinterpret_cast<GetHeader>(
      reinterpret_cast<void*>(GetProcAddress(library, "winampVisGetHeader")));
  ASSERT_NE(getHeader, nullptr);
  VisHeader* header = getHeader();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->interfaceVersion, 0x101);
  EXPECT_STREQ(header->libraryDescription, "Quillonde's plug-in");

  const char* const names[] = {"Nice Oscilloscope", "3D Ribbon", "Color Circle", "3D Carpet"};
  int count = 0;
  while (VisModule* module = header->moduleAt(count)) {
    ASSERT_LT(count, 4) << "more than four modules";
    EXPECT_STREQ(module->moduleDescription, names[count]);
    // The library's own records, not this test's copy of the code.
    EXPECT_NE(module, VisGetModule(count));
    ++count;
  }
  EXPECT_EQ(count, 4);
  EXPECT_EQ(header->moduleAt(-1), nullptr);

  // Render without a start-up finds no window and answers 0.
  VisModule* oscilloscope = header->moduleAt(0);
  EXPECT_EQ(oscilloscope->onRender(oscilloscope), 0);
  EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
