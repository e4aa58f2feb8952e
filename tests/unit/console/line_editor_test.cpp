/*
 * Drives LineEditor with queued keys and checks the answer, the position in it, the screen cells,
 * the cursor and the bell. Start begins an answer where the console stands, and each Step takes
 * waiting keys and returns true once Enter ends the answer; Read runs the whole edit and returns
 * the text. The position counts characters from 0 at the start of the answer, and the screen place
 * follows from it by wrapping at column 80. An answer holds at most 255 characters, and a key that
 * would lengthen it further is refused with a beep.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"
#include "support/memory_pc.h"

namespace mirvadex::console {
namespace {

using platform::Cell;
using platform::CursorShape;
using platform::Key;
namespace scan = platform::scan;

Key C(char c) { return Key::Char(static_cast<std::uint8_t>(c)); }
Key X(std::uint8_t code) { return Key::Extended(code); }

class LineEditorTest : public ::testing::Test {
 protected:
  void Begin(int row, int col) {
    console.Locate(row, col);
    editor.Start();
  }
  // Keys pushed together are waiting together, as when typed ahead.
  void Press(std::initializer_list<Key> keys) {
    for (const Key key : keys) mem.keys.Push(key);
    StepAll();
  }
  void Type(std::string_view text) {
    mem.keys.Type(text);
    StepAll();
  }
  // Steps until the queue is empty, since one Step may take several keys. Enter must not be sent
  // this way: Step would return true and fail the assertion, so tests that need Enter push it
  // themselves.
  void StepAll() {
    while (mem.keys.size() > 0) ASSERT_FALSE(editor.Step());
  }
  void ExpectCursor(int row, int col) const {
    EXPECT_EQ(mem.display.CursorRow(), row);
    EXPECT_EQ(mem.display.CursorCol(), col);
  }

  platform::MemoryPc mem;
  Console console{mem.pc()};
  LineEditor editor{console};
};

TEST_F(LineEditorTest, CharactersAreShownAtTheCursorInTheCurrentAttribute) {
  console.SetColor(3, 0);
  Begin(5, 10);
  EXPECT_EQ(mem.display.cursor_shape(), CursorShape::kUnderline);
  ExpectCursor(5, 10);
  // Printable characters and the control characters that are taken as text.
  const std::string typed = {'a',    ' ',    '\x01', '\x04', '\x0F', '\x10',
                             '\x11', '\x13', '\x16', '\x1A', '\xFF'};
  // Pressed one at a time, so each character goes through its own Step. The 11 characters from
  // column 10 leave the cursor at column 21.
  for (const char c : typed) Press({C(c)});
  EXPECT_EQ(editor.text(), typed);
  EXPECT_EQ(editor.position(), typed.size());
  EXPECT_EQ(mem.Text(5, 10, 11), typed);
  EXPECT_EQ(mem.At(5, 10).attr, 3);
  ExpectCursor(5, 21);
  EXPECT_EQ(mem.display.bells, 0);
}

TEST_F(LineEditorTest, OverwriteAndInsertWithTheCursorShapeFollowing) {
  Begin(5, 10);
  Type("abcd");
  Press({X(scan::kHome)});
  Type("XY");
  EXPECT_EQ(editor.text(), "XYcd");
  EXPECT_EQ(editor.position(), 2u);
  Press({X(scan::kIns)});
  EXPECT_TRUE(editor.insert_mode());
  EXPECT_EQ(mem.display.cursor_shape(), CursorShape::kBlock);
  // Goes in at position 2 and pushes "cd" right, which leaves position 4. Once overwriting is
  // back, "345" replaces c and d and appends the 5.
  Type("12");
  EXPECT_EQ(editor.text(), "XY12cd");
  EXPECT_EQ(mem.Text(5, 10, 7), "XY12cd ");
  ExpectCursor(5, 14);
  Press({C(18)});  // Ctrl-R
  EXPECT_FALSE(editor.insert_mode());
  EXPECT_EQ(mem.display.cursor_shape(), CursorShape::kUnderline);
  // Overwriting past the end extends the answer.
  Type("345");
  EXPECT_EQ(editor.text(), "XY12345");
}

TEST_F(LineEditorTest, WhichKeysSwitchInsertModeOff) {
  struct Case {
    Key key;
    bool stays_on;
  };
  const Case cases[] = {
      {C(27), false},
      {C(21), false},
      {X(scan::kCtrlEnd), false},
      {C(5), false},
      {X(scan::kLeft), false},
      {C(29), false},
      {X(scan::kRight), false},
      {C(28), false},
      {X(scan::kHome), false},
      {C(11), false},
      {X(scan::kEnd), false},
      {C(14), false},
      {X(scan::kCtrlLeft), false},
      {C(2), false},
      {X(scan::kCtrlRight), false},
      {C(6), false},
      {C(10), false},
      {C(8), true},
      {X(scan::kDel), true},
      {C(9), true},
      {X(scan::kF1), true},
      {X(scan::kF12), true},
      {X(scan::kUp), true},
      {C(20), true},
      {C('z'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "key " << int{c.key.ch} << "/" << int{c.key.scan});
    Begin(5, 10);
    Type("abc");
    // Left has to come before Ins, because Left itself switches insert mode off. It also puts the
    // position on the c, so that the key under test has text on both sides.
    Press({X(scan::kLeft), X(scan::kIns)});
    ASSERT_TRUE(editor.insert_mode());
    Press({c.key});
    EXPECT_EQ(editor.insert_mode(), c.stays_on);
    EXPECT_EQ(mem.display.cursor_shape(), c.stays_on ? CursorShape::kBlock : CursorShape::kUnderline);
  }
  // Enter ends the answer in overwrite mode.
  Begin(5, 10);
  Press({X(scan::kIns)});
  // Pushed without Press, because this Step is expected to return true.
  mem.keys.Push(C(13));
  EXPECT_TRUE(editor.Step());
  EXPECT_FALSE(editor.insert_mode());
}

TEST_F(LineEditorTest, MovesByPositionAndByWord) {
  Begin(5, 10);
  Type("one two,  three");  // words start at 0, 4 and 10
  struct Move {
    Key key;
    std::size_t position;
  };
  // The moves run on from one another, starting at position 15, so their order matters. From 13,
  // inside the last word, Ctrl-Left goes to that word's start at 10; from 10 it goes to the word
  // before, at 4. With no further word, Ctrl-Right goes to the end at 15, and moves to the left
  // stop at 0.
  const Move moves[] = {
      {X(scan::kCtrlLeft), 10},
      {C(2), 4},
      {X(scan::kCtrlLeft), 0},
      {X(scan::kCtrlLeft), 0},
      {X(scan::kCtrlRight), 4},
      {C(6), 10},
      {X(scan::kCtrlRight), 15},
      {X(scan::kCtrlRight), 15},
      {X(scan::kLeft), 14},
      {C(29), 13},
      {X(scan::kCtrlLeft), 10},
      {X(scan::kRight), 11},
      {C(28), 12},
      {C(11), 0},
      {X(scan::kLeft), 0},
      {C(14), 15},
      {X(scan::kHome), 0},
      {X(scan::kRight), 1},
      {X(scan::kRight), 2},
      {X(scan::kCtrlLeft), 0},
      {X(scan::kEnd), 15},
  };
  for (const Move& m : moves) {
    Press({m.key});
    EXPECT_EQ(editor.position(), m.position) << "key " << int{m.key.ch} << "/" << int{m.key.scan};
    ExpectCursor(5, 10 + static_cast<int>(editor.position()));
  }
  EXPECT_EQ(editor.text(), "one two,  three");
  // Right at the end adds a blank.
  Press({X(scan::kRight)});
  EXPECT_EQ(editor.text(), "one two,  three ");
  EXPECT_EQ(editor.position(), 16u);
}

TEST_F(LineEditorTest, DeletingKeysAndTheCellsTheyFreeOnScreen) {
  struct Case {
    std::vector<Key> keys;  // after typing "abcd"
    std::string text;
    std::size_t position;
  };
  // Typing leaves position 4. Two Lefts give 2, where Backspace removes the b before it and ends
  // at 1. Deleting to the end keeps the position: from 3 it removes only the d. Deleting with
  // nothing left to take is silent, not a beep.
  const Case cases[] = {
      {{X(scan::kLeft), X(scan::kLeft), C(8)}, "acd", 1},
      {{X(scan::kHome), C(8)}, "bcd", 0},  // Backspace at 0 takes the character at the position
      {{C(8)}, "abc", 3},
      {{X(scan::kHome), X(scan::kRight), X(scan::kDel)}, "acd", 1},
      {{X(scan::kDel)}, "abcd", 4},
      {{X(scan::kLeft), X(scan::kLeft), C(27)}, "", 0},
      {{C(21)}, "", 0},
      {{X(scan::kHome), X(scan::kRight), X(scan::kCtrlEnd)}, "a", 1},
      {{X(scan::kLeft), C(5)}, "abc", 3},
      {{C(27), C(8), X(scan::kDel)}, "", 0},
  };
  for (const Case& c : cases) {
    Begin(5, 10);
    Type("abcd");
    for (const Key key : c.keys) Press({key});
    EXPECT_EQ(editor.text(), c.text);
    EXPECT_EQ(editor.position(), c.position);
    // The expected text is padded to five cells, so a character left on screen behind a shortened
    // answer fails the check.
    EXPECT_EQ(mem.Text(5, 10, 5), (c.text + "     ").substr(0, 5)) << c.text;
    ExpectCursor(5, 10 + static_cast<int>(c.position));
    EXPECT_EQ(mem.display.bells, 0);
  }
}

TEST_F(LineEditorTest, TabAddsBlanksToTheNextMultipleOf8ByTheMode) {
  Begin(5, 10);
  Press({C(9)});
  EXPECT_EQ(editor.text(), std::string(8, ' '));
  Type("abc");
  // Tab stops count from the start of the answer, not from the screen column: position 11 goes to
  // 16, which takes 5 blanks, although the answer began at column 10.
  Press({C(9)});
  EXPECT_EQ(editor.position(), 16u);
  EXPECT_EQ(editor.text(), std::string(8, ' ') + "abc" + std::string(5, ' '));

  Begin(5, 10);
  Type("abcdefghij");
  // From position 1 the next stop is 8, so 7 blanks replace b to h and "ij" stays. In insert mode
  // the same 7 blanks go in ahead of the rest, and the position again ends at 8.
  Press({X(scan::kHome), X(scan::kRight), C(9)});
  EXPECT_EQ(editor.text(), "a       ij");  // overwrites
  Press({X(scan::kHome), X(scan::kRight), X(scan::kIns), C(9)});
  EXPECT_EQ(editor.text(), "a       " + std::string("       ij"));
  EXPECT_EQ(editor.position(), 8u);
}

TEST_F(LineEditorTest, BeepKeysAndIgnoredKeysLeaveTheAnswerAlone) {
  const std::vector<Key> beeps = {
      X(scan::kUp),
      X(scan::kDown),
      X(scan::kPgUp),
      X(scan::kPgDn),
      X(scan::kCtrlHome),
      X(scan::kCtrlPgUp),
      X(scan::kCtrlPgDn),
      X(scan::kCtrlPrtSc),
      X(scan::kShiftTab),
      X(scan::AltLetter('q')),
      X(scan::AltLetter('m')),
      X(scan::AltDigit('0')),
      X(scan::kShiftF1),
      X(scan::kAltF1 + 9),
      X(scan::kShiftF11),
      X(scan::kAltF12),
      C(7),
      C(12),
      C(30),
      C(31),
  };
  const std::vector<Key> ignored = {X(scan::kF1), X(scan::kF10), X(scan::kF11), X(scan::kF12),
                                    X(0x01),      X(0x82),       X(0xFF),       C(20)};
  Begin(5, 10);
  Type("ab");
  // The position is put between a and b, so that a wrongly accepted key would show in the text,
  // the position or the cells.
  Press({X(scan::kLeft)});
  int bells = 0;
  for (const Key key : beeps) {
    Press({key});
    // The count is raised before each comparison, so every key in the list must ring exactly once.
    EXPECT_EQ(mem.display.bells, ++bells) << int{key.ch} << "/" << int{key.scan};
  }
  for (const Key key : ignored) Press({key});
  EXPECT_EQ(mem.display.bells, bells);
  EXPECT_EQ(editor.text(), "ab");
  EXPECT_EQ(editor.position(), 1u);
  EXPECT_EQ(mem.Text(5, 10, 3), "ab ");
}

TEST_F(LineEditorTest, AnswerWrapsPastColumn80AndMovesBackOverTheRowEnd) {
  mem.video.Put(6, 1, Cell{'Z', 0x07});
  Begin(5, 75);
  // Six characters fill columns 75 to 80 exactly. The cursor then needs a cell on row 6, and the Z
  // there must be blanked although the answer has no character for it yet.
  Type("abcdef");
  EXPECT_EQ(mem.Text(5, 75, 6), "abcdef");
  // Just past column 80 the cursor shows at column 1 below, on a blank.
  ExpectCursor(6, 1);
  EXPECT_EQ(mem.At(6, 1).ch, ' ');
  Type("g");
  EXPECT_EQ(mem.At(6, 1).ch, 'g');
  ExpectCursor(6, 2);
  Press({X(scan::kLeft)});
  ExpectCursor(6, 1);
  Press({X(scan::kLeft)});
  ExpectCursor(5, 80);
  // Without the a, the remaining six characters fit on row 5 again, so the g moves up to column 80
  // and its old cell must be cleared.
  Press({X(scan::kHome), X(scan::kDel)});
  EXPECT_EQ(mem.Text(5, 75, 6), "bcdefg");
  EXPECT_EQ(mem.At(6, 1).ch, ' ');  // the shorter answer no longer reaches it
}

TEST_F(LineEditorTest, AnswerScrollsRows1To24AndItsStartRowMovesUp) {
  for (int row = 1; row <= 25; ++row)
    mem.video.Put(row, 1, Cell{static_cast<std::uint8_t>('A' + row - 1), 7});
  Begin(24, 70);
  // Columns 70 to 80 take 11 characters and the other four wrap. Wrapping off row 24 scrolls, so
  // the first part moves to row 23, and the start row must follow or later redraws and cursor
  // moves would land one row too low.
  Type("0123456789abcde");
  EXPECT_EQ(editor.start_row(), 23);
  EXPECT_EQ(mem.Text(23, 70, 11), "0123456789a");
  EXPECT_EQ(mem.Text(24, 1, 5), "bcde ");
  EXPECT_EQ(mem.At(1, 1).ch, 'B');
  EXPECT_EQ(mem.At(22, 1).ch, 'W');
  EXPECT_EQ(mem.At(25, 1).ch, 'Y');
  ExpectCursor(24, 5);
  // The wrapped part moves left into the row above, which scrolled.
  Press({X(scan::kHome)});
  ExpectCursor(23, 70);
}

TEST_F(LineEditorTest, AnswerBegunOnRow25WrapsIntoTheScrollingArea) {
  Begin(25, 78);
  // Three characters fill row 25 and the answer goes on at row 24, above its own start. Row 25
  // does not scroll, so its part stays put, and moving left from position 3 to 2 takes the cursor
  // from row 24 down to row 25.
  Type("abcde");
  EXPECT_EQ(mem.Text(25, 78, 3), "abc");
  EXPECT_EQ(mem.Text(24, 1, 2), "de");
  Press({X(scan::kLeft), X(scan::kLeft), X(scan::kLeft)});
  ExpectCursor(25, 80);
  Press({X(scan::kHome)});
  ExpectCursor(25, 78);
}

TEST_F(LineEditorTest, The256thCharacterIsRefusedWithABeep) {
  Begin(1, 1);
  // Three full rows hold 240 characters and the last 15 stand on row 4, so a 256th would show at
  // column 16 there.
  Type(std::string(255, 'x'));
  EXPECT_EQ(editor.text().size(), 255u);
  EXPECT_EQ(mem.display.bells, 0);
  EXPECT_EQ(mem.Text(4, 1, 16), std::string(15, 'x') + " ");
  // Each of these would lengthen the answer: a character at the end, a Tab to position 256, and
  // Right, which adds a blank at the end.
  for (const Key key : {C('y'), C(9), X(scan::kRight)}) {
    Press({key});
    EXPECT_EQ(editor.text(), std::string(255, 'x'));
  }
  EXPECT_EQ(mem.display.bells, 3);
  EXPECT_EQ(mem.Text(4, 1, 16), std::string(15, 'x') + " ");
  // Overwriting within a full answer does not lengthen it.
  Press({X(scan::kHome), C('y')});
  EXPECT_EQ(editor.text(), "y" + std::string(254, 'x'));
  EXPECT_EQ(mem.display.bells, 3);
}

TEST_F(LineEditorTest, TypeAheadIsTakenInGroupsOf16) {
  Begin(5, 1);
  // Queued without StepAll, so that a single Step can be watched: it takes 16 of the 20 and leaves
  // 4.
  mem.keys.Type(std::string(20, 'a'));
  EXPECT_FALSE(editor.Step());
  EXPECT_EQ(editor.text().size(), 16u);
  EXPECT_EQ(mem.keys.size(), 4u);
  // A group ends at the first key that is not a plain character, which then takes effect.
  mem.keys.Type("bc");
  mem.keys.Push(X(scan::kHome));
  mem.keys.Type("d");
  // Takes the four left over plus "bc" as one group, then carries out Home in the same Step. The d
  // behind it stays queued.
  EXPECT_FALSE(editor.Step());
  EXPECT_EQ(editor.text(), std::string(16, 'a') + "aaaabc");
  EXPECT_EQ(editor.position(), 0u);
  EXPECT_EQ(mem.keys.size(), 1u);
}

TEST_F(LineEditorTest, TypeAheadGroupThatDoesNotFitIsRefusedWhole) {
  Begin(5, 1);
  for (int i = 0; i < 250; ++i) Press({C('x')});
  // There is room for 5 and the group has 10, so none of it is entered, not even the first 5. The
  // keys are still used up, and the group costs one beep, not one for each character.
  mem.keys.Type("0123456789");
  EXPECT_FALSE(editor.Step());
  EXPECT_EQ(editor.text(), std::string(250, 'x'));
  EXPECT_EQ(mem.display.bells, 1);
  EXPECT_EQ(mem.keys.size(), 0u);
  Type("01234");
  EXPECT_EQ(editor.text(), std::string(250, 'x') + "01234");
  EXPECT_EQ(mem.display.bells, 1);
}

TEST_F(LineEditorTest, OnlyTheChangedPartIsRewritten) {
  Begin(5, 10);
  Type("abc");
  mem.video.Put(5, 10, Cell{'Q', 0x70});  // stands for the cell as last drawn
  Type("d");
  EXPECT_EQ(mem.Text(5, 10, 4), "Qbcd");
  // Deleting at position 2 redraws from there on, so the Q at position 0 survives. Only the
  // deletion at position 0 changes that cell and replaces the marker.
  Press({X(scan::kLeft), X(scan::kLeft), X(scan::kDel)});
  EXPECT_EQ(mem.Text(5, 10, 4), "Qbd ");
  Press({X(scan::kHome), X(scan::kDel)});
  EXPECT_EQ(mem.Text(5, 10, 4), "bd  ");
}

TEST_F(LineEditorTest, EditingStartingPastTheRowEndBeginsOnTheNextRow) {
  mem.video.Put(4, 1, Cell{'Z', 0x07});
  console.Locate(3, 80);
  // Leaves the console at column 81, with the line feed pending. Start must carry it out before it
  // notes the start of the answer.
  console.PrintText("x");
  editor.Start();
  EXPECT_EQ(editor.start_row(), 4);
  EXPECT_EQ(editor.start_col(), 1);
  EXPECT_EQ(mem.At(4, 1).ch, ' ');
  ExpectCursor(4, 1);
}

TEST_F(LineEditorTest, EnterLeavesThePositionWhereTheCursorStood) {
  struct Case {
    std::vector<Key> keys;
    int row, col;
  };
  const Case cases[] = {
      {{C('a'), C('b'), C('c')}, 5, 78},
      {{C('a'), C('b'), C('c'), X(scan::kHome)}, 5, 75},
      {{C('a'), C('b'), C('c'), C('d'), C('e'), C('f'), X(scan::kLeft)}, 5, 80},
      {{C('a'), C('b'), C('c'), C('d'), C('e'), C('f')}, 6, 1},
  };
  for (const Case& c : cases) {
    console.Locate(5, 75);
    // All keys, Enter included, are queued before Read, which needs no call to Start first. Six
    // characters from column 75 put the end at row 6, column 1; one Left brings it back to row 5,
    // column 80.
    for (const Key key : c.keys) mem.keys.Push(key);
    mem.keys.Push(C(13));
    const std::string answer = editor.Read();
    // Only character keys add to these answers, so their number is the expected length. The cast
    // matches the signed type that count_if returns.
    EXPECT_EQ(static_cast<std::ptrdiff_t>(answer.size()),
              std::count_if(c.keys.begin(), c.keys.end(), [](Key k) { return k.IsChar(); }));
    EXPECT_EQ(console.state().row, c.row);
    EXPECT_EQ(console.state().col, c.col);
    ExpectCursor(c.row, c.col);
    EXPECT_EQ(mem.display.cursor_shape(), CursorShape::kHidden);
  }
}

TEST(LineEditorBreak, EndsTheProgramAfterTheMessage) {
  // Both kinds of break end the editing here, unlike in WaitKey, which skips Ctrl-Break and takes
  // Ctrl-C as an ordinary key.
  for (const Key break_key : {Key::Char(3), Key::Break()}) {
    // Built anew for each break key, so that the queue, the screen and the pause count start fresh
    // after the program end was thrown.
    platform::MemoryPc mem;
    auto& keys = mem.keys;
    keys.TypeAfterFlush("typed during the pause");
    keys.TypeAfterFlush("k");
    Console console(mem.pc());
    console.Locate(5, 10);
    keys.Type("abc");
    keys.Push(Key::Extended(scan::kHome));
    keys.Push(break_key);
    keys.Type("zz");
    LineEditor editor(console);
    try {
      editor.Read();
      ADD_FAILURE() << "the break did not end the program";
    } catch (const platform::ProgramEnd& end) {
      EXPECT_EQ(end.status(), 0);
    }
    // Home had put the position at 0, yet the message stands after the c: it must go behind the
    // whole answer and not overwrite it.
    EXPECT_EQ(mem.Text(5, 10, 11), "abc*Break* ");
    EXPECT_EQ(mem.Text(6, 1, 32), "Hit any key to return to system ");
    EXPECT_EQ(mem.timer.pauses, 1);
    EXPECT_EQ(keys.size(), 0u);  // the one key after the pause was read
    EXPECT_EQ(mem.display.CursorRow(), 7);
    EXPECT_EQ(mem.display.CursorCol(), 1);
  }
}

}  // namespace
}  // namespace mirvadex::console
