#include "platform/terminal/console_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <vector>

#include "platform/cp437.h"
#include "platform/terminal/console_cells.h"

namespace mirvadex::platform {

void PrintTo(const Key& key, std::ostream* os);

namespace terminal {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace st = console_state;

Key Ch(int c) { return Key::Char(static_cast<std::uint8_t>(c)); }
Key Ext(std::uint8_t s) { return Key::Extended(s); }

// Virtual-key codes as the console reports them.
constexpr std::uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkShift = 0x10, kVkControl = 0x11,
                        kVkMenu = 0x12, kVkCancel = 0x03, kVkEscape = 0x1B, kVkPrior = 0x21, kVkNext = 0x22,
                        kVkEnd = 0x23, kVkHome = 0x24, kVkLeft = 0x25, kVkUp = 0x26, kVkDown = 0x28,
                        kVkInsert = 0x2D, kVkDelete = 0x2E, kVkF1 = 0x70, kVkF10 = 0x79, kVkF12 = 0x7B;

struct Case {
  const char* name;
  ConsoleKeyRecord record;
  std::vector<Key> keys;
};

std::string CaseName(const ::testing::TestParamInfo<Case>& param) { return param.param.name; }

ConsoleKeyRecord Down(std::uint16_t vk, char16_t ch = 0, std::uint32_t state = 0) {
  return ConsoleKeyRecord{true, 1, vk, ch, state};
}

class Records : public ::testing::TestWithParam<Case> {};

TEST_P(Records, GiveThePcKeys) {
  ConsoleKeyReader reader;
  std::vector<Key> keys;
  reader.Feed(GetParam().record, keys);
  EXPECT_EQ(keys, GetParam().keys);
  EXPECT_EQ(reader.TakeDropped(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, Records,
    ::testing::Values(
        Case{"Letter", Down('A', u'a'), {Ch('a')}}, Case{"Enter", Down(kVkReturn, u'\r'), {Ch(13)}},
        Case{"Backspace", Down(kVkBack, u'\b'), {Ch(8)}}, Case{"Esc", Down(kVkEscape, 27), {Ch(27)}},
        Case{"Tab", Down(kVkTab, u'\t'), {Ch(9)}},
        Case{"ShiftTab", Down(kVkTab, u'\t', st::kShift), {Ext(scan::kShiftTab)}},
        // Ctrl-C is a key like any other: processed input is off.
        Case{"CtrlC", Down('C', 3, st::kLeftCtrl), {Ch(3)}},
        Case{"CtrlAt", Down('2', 0, st::kRightCtrl), {Ext(0x03)}},
        Case{"Home", Down(kVkHome), {Ext(scan::kHome)}}, Case{"End", Down(kVkEnd), {Ext(scan::kEnd)}},
        Case{"PgUp", Down(kVkPrior), {Ext(scan::kPgUp)}}, Case{"PgDn", Down(kVkNext), {Ext(scan::kPgDn)}},
        Case{"Up", Down(kVkUp), {Ext(scan::kUp)}}, Case{"Ins", Down(kVkInsert), {Ext(scan::kIns)}},
        Case{"Del", Down(kVkDelete), {Ext(scan::kDel)}},
        Case{"CtrlLeft", Down(kVkLeft, 0, st::kLeftCtrl), {Ext(scan::kCtrlLeft)}},
        Case{"CtrlEnd", Down(kVkEnd, 0, st::kRightCtrl), {Ext(scan::kCtrlEnd)}},
        Case{"AltDown", Down(kVkDown, 0, st::kLeftAlt), {Ext(0xA0)}},
        Case{"F1", Down(kVkF1), {Ext(scan::kF1)}}, Case{"F10", Down(kVkF10), {Ext(scan::kF10)}},
        Case{"F12", Down(kVkF12), {Ext(scan::kF12)}},
        Case{"ShiftF1", Down(kVkF1, 0, st::kShift), {Ext(scan::kShiftF1)}},
        Case{"CtrlF12", Down(kVkF12, 0, st::kLeftCtrl), {Ext(scan::kCtrlF12)}},
        Case{"AltF1", Down(kVkF1, 0, st::kLeftAlt), {Ext(scan::kAltF1)}},
        // Alt with a letter by the letter, whether or not it comes as a character.
        Case{"AltX", Down('X', u'x', st::kLeftAlt), {Ext(scan::AltLetter('x'))}},
        Case{"AltQNoChar", Down('Q', 0, st::kRightAlt), {Ext(scan::AltLetter('q'))}},
        Case{"Alt1", Down('1', u'1', st::kLeftAlt), {Ext(scan::AltDigit('1'))}},
        // AltGr (right Alt with left Ctrl) types its character.
        Case{"AltGrBackslash", Down('Q', u'\\', st::kRightAlt | st::kLeftCtrl), {Ch('\\')}},
        Case{"CodePageGlyph", Down('E', u'é'), {Ch(0x82)}}, Case{"BoxGlyph", Down(0, u'─'), {Ch(0xC4)}},
        Case{"Repeated", ConsoleKeyRecord{true, 3, 'A', u'a', 0}, {Ch('a'), Ch('a'), Ch('a')}},
        Case{"Release", ConsoleKeyRecord{false, 1, 'A', u'a', 0}, {}},
        // Alt with the keypad's digits types its character when Alt is released.
        Case{"AltKeypadCharacter", ConsoleKeyRecord{false, 1, kVkMenu, u'á', 0}, {Ch(0xA0)}},
        Case{"Shift", Down(kVkShift, 0, st::kShift), {}},
        Case{"Ctrl", Down(kVkControl, 0, st::kLeftCtrl), {}}, Case{"Alt", Down(kVkMenu, 0, st::kLeftAlt), {}},
        // Ctrl-Break comes through the control handler, not as a key record.
        Case{"CtrlBreakRecord", Down(kVkCancel, 3, st::kLeftCtrl), {}}),
    CaseName);

TEST(ConsoleKeyReader, CharactersWithoutAGlyphAreDroppedAndCountedOnce) {
  ConsoleKeyReader reader;
  std::vector<Key> keys;
  reader.Feed(Down(0, u'€'), keys);
  // A heart pasted is not Ctrl-C, the code whose glyph it is on the PC.
  reader.Feed(Down(0, u'♥'), keys);
  // U+1F600 comes as two halves of UTF-16.
  reader.Feed(Down(0, 0xD83D), keys);
  reader.Feed(Down(0, 0xDE00), keys);
  reader.Feed(Down('A', u'a'), keys);
  EXPECT_THAT(keys, ElementsAre(Ch('a')));
  EXPECT_EQ(reader.TakeDropped(), 3);
  EXPECT_EQ(reader.TakeDropped(), 0);
}

struct CellCase {
  const char* name;
  Cell cell;
  bool monochrome;
  ConsoleCell shown;
};

std::string CellName(const ::testing::TestParamInfo<CellCase>& param) { return param.param.name; }

class Cells : public ::testing::TestWithParam<CellCase> {};

TEST_P(Cells, ShowAsTheConsoleDrawsThem) {
  EXPECT_EQ(ConsoleCellOf(GetParam().cell, GetParam().monochrome), GetParam().shown);
}

INSTANTIATE_TEST_SUITE_P(
    Attributes, Cells,
    ::testing::Values(CellCase{"CyanOnBlack", {'A', 0x03}, false, {u'A', 0x03}},
                      CellCase{"LightCyanOnGrey", {'A', 123}, false, {u'A', 123}},
                      // Blinking red on blue shows steady, the background still blue.
                      CellCase{"BlinkShowsSteady", {'A', 148}, false, {u'A', 0x14}},
                      CellCase{"BoxCorner", {0xC9, 0x0F}, false, {u'╔', 0x0F}},
                      CellCase{"ControlRangeGlyph", {0x03, 0x07}, false, {u'♥', 0x07}},
                      CellCase{"NulIsBlank", {0x00, 0x07}, false, {u' ', 0x07}},
                      CellCase{"MonoNormal", {'A', 0x03}, true, {u'A', 0x07}},
                      CellCase{"MonoBright", {'A', 0x0F}, true, {u'A', 0x0F}},
                      CellCase{"MonoReverse", {'A', 0x70}, true, {u'A', 0x70}},
                      CellCase{"MonoUnderline", {'A', 0x01}, true, {u'A', 0x07 | kConsoleUnderscore}},
                      CellCase{"MonoInvisible", {'A', 0x00}, true, {u' ', 0x07}}),
    CellName);

// A console that keeps a table for each buffer, or one for all (the classic
// console's settings are the console's, not a buffer's), or none at all.
class FakeConsole final : public ConsoleColourTables {
 public:
  enum class Kind { kPerBuffer, kShared, kNone };
  explicit FakeConsole(Kind kind) : kind_(kind) {}
  std::optional<ConsoleColourTable> Get(void* buffer) override {
    if (kind_ == Kind::kNone) return std::nullopt;
    return kind_ == Kind::kShared ? shared_ : tables_[buffer];
  }
  void Set(void* buffer, const ConsoleColourTable& table) override {
    sets_.push_back(buffer);
    if (kind_ == Kind::kShared) shared_ = table;
    if (kind_ == Kind::kPerBuffer) tables_[buffer] = table;
  }
  const std::vector<void*>& sets() const { return sets_; }

 private:
  Kind kind_;
  ConsoleColourTable shared_{};
  std::map<void*, ConsoleColourTable> tables_;
  std::vector<void*> sets_;
};

TEST(ConsoleColourTables, TheProgramsBufferShowsThePcsAndTheUsersEndsAsFound) {
  int user_buffer = 0;
  int program_buffer = 0;
  void* const user = &user_buffer;
  void* const program = &program_buffer;
  const ConsoleColourTable stock = {0x0C0C0C, 0xDA3700, 0x0EA113, 0xDD963A, 0x1F0FC5, 0x981788,
                                    0x009CC1, 0xCCCCCC, 0x767676, 0xFF783B, 0x0CC616, 0xD6D661,
                                    0x5648E7, 0x9E00B4, 0xA5F1F9, 0xF2F2F2};
  for (const auto kind : {FakeConsole::Kind::kPerBuffer, FakeConsole::Kind::kShared}) {
    FakeConsole console(kind);
    console.Set(user, stock);
    const auto found = UsePcColours(console, user, program);
    EXPECT_EQ(found, stock);
    EXPECT_EQ(console.Get(program), PcColourTable());
    GiveColoursBack(console, user, found);
    EXPECT_EQ(console.Get(user), stock);
    // Where each buffer has its own, the user's is never written.
    const std::vector<void*> sets = console.sets();
    EXPECT_EQ(std::count(sets.begin(), sets.end(), user), kind == FakeConsole::Kind::kShared ? 2 : 1);
  }
  FakeConsole none(FakeConsole::Kind::kNone);
  GiveColoursBack(none, user, UsePcColours(none, user, program));
  EXPECT_EQ(none.sets(), std::vector<void*>{program});
}

// Indexed by the attribute's colour bits (blue 1, green 2, red 4, bright 8),
// each the PC's colour in the console's byte order, blue highest.
TEST(PcColourTable, HoldsThePcsColoursAsConsoleColourReferences) {
  const auto table = PcColourTable();
  EXPECT_EQ(table[0], 0x000000u);
  EXPECT_EQ(table[1], 0xAA0000u);  // blue
  EXPECT_EQ(table[4], 0x0000AAu);  // red
  EXPECT_EQ(table[6], 0x0055AAu);  // brown, not dark yellow
  EXPECT_EQ(table[7], 0xAAAAAAu);
  EXPECT_EQ(table[11], 0xFFFF55u);  // light cyan
  EXPECT_EQ(table[15], 0xFFFFFFu);
}

}  // namespace
}  // namespace terminal
}  // namespace mirvadex::platform
