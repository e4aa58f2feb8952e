#include <gtest/gtest.h>

#include <set>

#include "platform/cp437.h"
#include "support/memory_pc.h"

namespace mirvadex::platform {
namespace {

TEST(VideoMemory, ColourHasEightPagesAndDropsStoresOutside) {
  VideoMemory video(false);
  EXPECT_EQ(video.segment(), 0xB800);
  EXPECT_EQ(video.size(), 8 * VideoMemory::kPageBytes);
  video.Store(4096, 0x1E41);  // page 1, first cell
  EXPECT_EQ(video.bytes()[4096], 0x41);
  EXPECT_EQ(video.bytes()[4097], 0x1E);
  const auto before = video.generation();
  video.Store(video.size() - 1, 0xFFFF);  // would straddle the end
  video.Store(1u << 20, 0xFFFF);
  EXPECT_EQ(video.generation(), before);
}

TEST(VideoMemory, MonochromeHasOnePage) {
  VideoMemory video(true);
  EXPECT_EQ(video.segment(), 0xB000);
  EXPECT_EQ(video.size(), VideoMemory::kPageBytes);
  video.Put(25, 80, Cell{'Z', 0x70});
  EXPECT_EQ(video.At(25, 80), (Cell{'Z', 0x70}));
}

TEST(BiosDataArea, DescribesTheAdapter) {
  const BiosDataArea colour(false);
  EXPECT_EQ(colour.ReadWord(BiosDataArea::kColumnsOffset), 80);
  EXPECT_EQ(colour.ReadWord(BiosDataArea::kCrtBaseOffset), 0x3D4);
  EXPECT_NE(colour.ReadByte(BiosDataArea::kEquipmentOffset) & 0x30, 0x30);
  const BiosDataArea mono(true);
  EXPECT_EQ(mono.ReadWord(BiosDataArea::kCrtBaseOffset), 0x3B4);
  EXPECT_EQ(mono.ReadByte(BiosDataArea::kEquipmentOffset) & 0x30, 0x30);
}

TEST(ConsoleOutput, WritesAtTheCursorKeepingAttributesAndScrollsTheWholeScreen) {
  MemoryPc m;
  m.video.Put(25, 1, Cell{'x', 0x03});
  m.video.Put(1, 1, Cell{'t', 0x07});
  m.display.SetCursorPosition(25, 1);
  ConsoleOutput(m.pc(), "*Break*\r\nHi\a");
  EXPECT_EQ(m.Text(24, 1, 7), "*Break*");
  EXPECT_EQ(m.At(24, 1).attr, 0x03);
  EXPECT_EQ(m.Text(25, 1, 3), "Hi ");
  EXPECT_EQ(m.display.CursorRow(), 25);
  EXPECT_EQ(m.display.CursorCol(), 3);
  EXPECT_EQ(m.display.bells, 1);
}

TEST(ConsoleOutput, WrapsAfterColumn80) {
  MemoryPc m;
  m.display.SetCursorPosition(3, 79);
  ConsoleOutput(m.pc(), "abc");
  EXPECT_EQ(m.Text(3, 79, 2), "ab");
  EXPECT_EQ(m.Text(4, 1, 1), "c");
  EXPECT_EQ(m.display.CursorCol(), 2);
}

TEST(Cp437, EveryCodeHasItsOwnGlyphAndMapsBack) {
  std::set<char32_t> seen;
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = Cp437ToUnicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "code " << code;
    EXPECT_EQ(UnicodeToCp437(glyph), code);
  }
  // Spot checks across the table, against the code page itself.
  EXPECT_EQ(Cp437ToUnicode(0x00), U' ');
  EXPECT_EQ(Cp437ToUnicode(0x03), U'\u2665');
  EXPECT_EQ(Cp437ToUnicode(0x7F), U'\u2302');
  EXPECT_EQ(Cp437ToUnicode(0x82), U'\u00E9');
  EXPECT_EQ(Cp437ToUnicode(0xB0), U'\u2591');
  EXPECT_EQ(Cp437ToUnicode(0xC4), U'\u2500');
  EXPECT_EQ(Cp437ToUnicode(0xDA), U'\u250C');
  EXPECT_EQ(Cp437ToUnicode(0xE1), U'\u00DF');
  EXPECT_EQ(Cp437ToUnicode(0xFF), U'\u00A0');
  EXPECT_EQ(UnicodeToCp437(U'\u20AC'), std::nullopt);  // the euro sign is not in CP437
  EXPECT_EQ(Utf8(U'\u2500'), "\xE2\x94\x80");
}

}  // namespace
}  // namespace mirvadex::platform
