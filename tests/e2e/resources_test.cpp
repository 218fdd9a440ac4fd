/*
 * Checks the menu, icon and version resources of the built plug-in DLL. The fixture loads the DLL
 * afresh for each test and unloads it afterwards. The menu goes through the system's own loader,
 * while the icon images and the version record are read as raw bytes that the fixture's lookup
 * finds. Those bytes lie inside the loaded module, so pointers to them hold only until the test's
 * teardown.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player.h"

namespace {

// The resources of the built library, read the way Windows reads them.
class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    // A fatal failure here makes googletest skip the test body, so the tests use the module handle
    // without checking it. TearDown still runs.
    ASSERT_TRUE(dll_.Load(&error)) << error;
  }
  void TearDown() override { dll_.Unload(); }

  // Returns null and leaves *size alone when the resource is missing, so callers start it at 0.
  // The result is the module's memory: it is read-only and must not be freed.
  const void* Resource(LPCSTR type, int id, DWORD* size) {
    HRSRC info = FindResourceA(dll_.module(), MAKEINTRESOURCEA(id), type);
    if (info == nullptr) return nullptr;
    *size = SizeofResource(dll_.module(), info);
    return LockResource(LoadResource(dll_.module(), info));
  }

  PluginDll dll_;
};

// The text keeps its '&' and tab, and is cut at 63 characters. An item without text gives an empty
// string.
std::string ItemText(HMENU menu, UINT position) {
  char text[64] = {};
  GetMenuStringA(menu, position, text, sizeof(text), MF_BYPOSITION);
  return text;
}

TEST_F(Resources, MenuListsTheDriverCommandsAndHelp) {
  HMENU menu = LoadMenuA(dll_.module(), MAKEINTRESOURCEA(102));
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(GetMenuItemCount(menu), 2);
  EXPECT_EQ(ItemText(menu, 0), "&Drivers");
  EXPECT_EQ(ItemText(menu, 1), "&Help");

  struct Item {
    const char* text;  // nullptr: a separator
    UINT id;
    bool checked;
  };
  // Full Screen is checked as the menu is loaded: the picture starts full
  // screen.
  const Item drivers[] = {{"&Drivers..\tF2", 40005, false},
                          {"De&vices..\tF3", 40009, false},
                          {"&Modes..\tF4", 40004, false},
                          {"&Full Screen\tAlt+Enter", 40010, true},
                          {nullptr, 0, false},
                          {"E&xit", 40001, false}};
  const UINT count = sizeof(drivers) / sizeof(drivers[0]);
  HMENU popup = GetSubMenu(menu, 0);
  ASSERT_NE(popup, nullptr);
  // Fatal, because the loop below indexes both the popup and the table by the same position.
  ASSERT_EQ(GetMenuItemCount(popup), static_cast<int>(count));
  for (UINT i = 0; i < count; ++i) {
    SCOPED_TRACE(i);
    MENUITEMINFOA info = {};
    // The call below fails unless the structure's size is filled in first.
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_ID | MIIM_STATE;
    // TRUE makes i a position rather than a command id.
    ASSERT_TRUE(GetMenuItemInfoA(popup, i, TRUE, &info));
    if (drivers[i].text == nullptr) {
      EXPECT_NE(info.fType & MFT_SEPARATOR, 0u);
      continue;
    }
    EXPECT_EQ(ItemText(popup, i), drivers[i].text);
    EXPECT_EQ(info.wID, drivers[i].id);
    EXPECT_EQ((info.fState & MFS_CHECKED) != 0, drivers[i].checked);
  }
  HMENU help = GetSubMenu(menu, 1);
  ASSERT_EQ(GetMenuItemCount(help), 1);
  EXPECT_EQ(ItemText(help, 0), "&About");
  EXPECT_EQ(GetMenuItemID(help, 0), 40002u);
  // A menu that belongs to no window has to be destroyed by hand; its popups go with it.
  DestroyMenu(menu);
}

#pragma pack(push, 2)
// Packed to 2 bytes, an entry takes 14 bytes as stored in the resource; default alignment would
// pad it to 16 and misplace the second entry.
struct IconGroupEntry {
  BYTE width, height, colours, reserved;
  WORD planes, bitCount;
  DWORD bytes;
  WORD id;
};
// The entries start at offset 6. The array is declared with one element, but 'count' of them
// follow.
struct IconGroup {
  WORD reserved, type, count;
  IconGroupEntry entries[1];
};
#pragma pack(pop)

// Two images, 32 and 16 pixels, 16 colours of the standard palette, with a
// transparent margin.
TEST_F(Resources, IconGroupHoldsTwoSixteenColourImages) {
  DWORD size = 0;
  const auto* group = static_cast<const IconGroup*>(Resource(RT_GROUP_ICON, 101, &size));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->count, 2);
  // COLORREF keeps red in the low byte, so 0x000080 is dark red and 0xFF0000 is blue.
  const COLORREF standard[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                 0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  std::vector<int> sizes;
  for (int i = 0; i < group->count; ++i) {
    const IconGroupEntry& entry = group->entries[i];
    SCOPED_TRACE(entry.width);
    sizes.push_back(entry.width);
    EXPECT_EQ(entry.width, entry.height);
    EXPECT_EQ(entry.colours, 16);
    DWORD imageSize = 0;
    const auto* header =
        static_cast<const BITMAPINFOHEADER*>(Resource(RT_ICON, entry.id, &imageSize));
    ASSERT_NE(header, nullptr);
    const int n = entry.width;
    EXPECT_EQ(header->biWidth, n);
    // The height in an icon's header covers the colour image and the mask together: 64 for the
    // 32-pixel image.
    EXPECT_EQ(header->biHeight, 2 * n);
    EXPECT_EQ(header->biBitCount, 4);
    const auto* palette = reinterpret_cast<const RGBQUAD*>(header + 1);
    for (int c = 0; c < 16; ++c) {
      COLORREF colour = RGB(palette[c].rgbRed, palette[c].rgbGreen, palette[c].rgbBlue);
      EXPECT_EQ(colour, standard[c]) << "palette entry " << c;
    }
    // The AND mask follows the 4-bit image; rows are bottom-up, padded to
    // 4 bytes. Every pixel of the outer ring is transparent.
    const int xorStride = ((n * 4 + 31) / 32) * 4;
    // One bit per pixel: a 16-pixel row needs 2 bytes and is padded to 4, a 32-pixel row fills its
    // 4.
    const int andStride = ((n + 31) / 32) * 4;
    const auto* mask = reinterpret_cast<const BYTE*>(palette + 16) + xorStride * n;
    // Keeps the mask reads below inside the resource. For 32 pixels the mask starts at 40 + 64 +
    // 16 * 32 = 616 and ends at 744.
    ASSERT_LE(reinterpret_cast<const BYTE*>(mask) + andStride * n,
              reinterpret_cast<const BYTE*>(header) + imageSize);
    // Takes y from the top and flips it to the stored order. The leftmost pixel is the highest
    // bit: x = 10 is bit 0x20 of byte 1.
    auto transparent = [&](int x, int y) {
      const BYTE* row = mask + (n - 1 - y) * andStride;
      return (row[x / 8] & (0x80 >> (x % 8))) != 0;
    };
    int opaque = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        bool edge = x == 0 || y == 0 || x == n - 1 || y == n - 1;
        if (edge) {
          EXPECT_TRUE(transparent(x, y)) << "margin pixel (" << x << ", " << y << ")";
        }
        opaque += !transparent(x, y);
      }
    }
    // More than nine tenths of the area within the margin must be opaque: over 810 of 900 pixels
    // at size 32, over 176 of 196 at size 16.
    EXPECT_GT(opaque, (n - 2) * (n - 2) * 9 / 10) << "the picture does not fill the icon";
    // Loads by the group's id, so the system itself must accept the icon at this size. It is not a
    // shared icon, hence the DestroyIcon.
    HICON icon = static_cast<HICON>(
        LoadImageA(dll_.module(), MAKEINTRESOURCEA(101), IMAGE_ICON, n, n, LR_DEFAULTCOLOR));
    EXPECT_NE(icon, nullptr);
    if (icon != nullptr) DestroyIcon(icon);
  }
  // Sorted so that the order of the images in the group does not matter.
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<int>{16, 32}));
}

TEST_F(Resources, VersionRecordNamesTheProduct) {
  HMODULE version = LoadLibraryA("version.dll");
  ASSERT_NE(version, nullptr);
  using Query = BOOL(WINAPI*)(const void*, LPCSTR, void**, UINT*);
  auto query =
      reinterpret_cast<Query>(reinterpret_cast<void*>(GetProcAddress(version, "VerQueryValueA")));
  ASSERT_NE(query, nullptr);
  DWORD size = 0;
  const void* data = Resource(RT_VERSION, 1, &size);
  ASSERT_NE(data, nullptr);
  // VerQueryValue may write into the block: it works on a copy.
  std::vector<BYTE> block(static_cast<const BYTE*>(data), static_cast<const BYTE*>(data) + size);
  // The record stores UTF-16 text while the ANSI query hands out narrow strings, so zeroed space
  // is left behind the copy: 1000 bytes of record get a 3000-byte buffer.
  std::vector<BYTE> room(block.size() * 3);
  std::copy(block.begin(), block.end(), room.begin());

  struct Value {
    const char* key;
    const char* expected;  // nullptr: present, any text
  };
  const Value values[] = {{"ProductName", "Zarn Plug-in"},
                          {"FileDescription", nullptr},
                          {"FileVersion", nullptr},
                          {"OriginalFilename", "vis_zarn.dll"}};
  for (const Value& v : values) {
    SCOPED_TRACE(v.key);
    char* text = nullptr;
    UINT length = 0;
    // The block is named by language and code page in hex: 0409 is US English, 04b0 is 1200,
    // Unicode.
    std::string path = std::string("\\StringFileInfo\\040904b0\\") + v.key;
    // On success 'text' points into 'room', so it is not freed and must not outlive that buffer.
    ASSERT_TRUE(query(room.data(), path.c_str(), reinterpret_cast<void**>(&text), &length));
    ASSERT_NE(text, nullptr);
    if (v.expected != nullptr) {
      EXPECT_STREQ(text, v.expected);
    } else {
      EXPECT_GT(std::string(text).size(), 0u);
    }
  }
  // 'query' points into this library and must not be called after this.
  FreeLibrary(version);
}

}  // namespace
