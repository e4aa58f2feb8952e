/*
 * Checks how a typed answer becomes a field or a whole line, and where the prompt, the answer and
 * the cursor end up on an in-memory screen. The field rule is first tried on plain strings, then
 * through PromptField, which asks again when the rule refuses an answer; PromptLine hands back
 * what was typed unchanged. Keys have to be queued before a prompt is called, because the prompt
 * takes them from the memory PC until a carriage return.
 */
#include "console/prompt.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "support/memory_pc.h"

namespace mirvadex::console {
namespace {

using platform::Cell;
using platform::CursorShape;

TEST(ParseField, FieldRule) {
  struct Case {
    std::string answer;
    std::optional<std::string> field;
  };
  // No value means the answer is refused. A comma is allowed only inside quotes, nothing but
  // blanks may follow a closing quote, and an unclosed quote runs to the end of the answer.
  const Case cases[] = {
      {"f", "f"},
      {"   f   ", "f"},
      {"", ""},
      {"    ", ""},
      {"a,b", std::nullopt},
      {"a ,", std::nullopt},
      {",", std::nullopt},
      {"\"a,b\"", "a,b"},
      {"  \" a, b \"  ", " a, b "},
      {"\"a\" b", std::nullopt},
      {"\"a\",", std::nullopt},
      {"\"abc", "abc"},
      {"\"\"", ""},
      {"ab\"cd", "ab\"cd"},
      {"a b  c ", "a b  c"},
      {"c:\\acad\\", "c:\\acad\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseField(c.answer), c.field) << "answer [" << c.answer << "]";
}

class PromptTest : public ::testing::Test {
 protected:
  platform::MemoryPc mem;
  Console console{mem.pc()};
};

TEST_F(PromptTest, FieldPromptIsFollowedByQuestionMarkAndBlank) {
  console.Locate(3, 4);
  mem.keys.Type("  f \r");
  EXPECT_EQ(PromptField(console, "<F>reeze <T>haw <H>elp <E>xit :"), "f");
  EXPECT_EQ(mem.Text(3, 4, 31), "<F>reeze <T>haw <H>elp <E>xit :");
  EXPECT_EQ(mem.Text(3, 35, 6), "?   f ");
  EXPECT_EQ(console.state().row, 4);
  EXPECT_EQ(console.state().col, 1);
  EXPECT_EQ(mem.display.cursor_shape(), CursorShape::kHidden);
}

// Eleven letters fill columns 70 to 80 of row 3; the other four, the question mark and the answer
// run on in row 4.
TEST_F(PromptTest, PromptBreaksAtTheRowEndWithoutTheStringRule) {
  console.Locate(3, 70);
  mem.keys.Type("x\r");
  EXPECT_EQ(PromptField(console, "abcdefghijklmno"), "x");
  EXPECT_EQ(mem.Text(3, 70, 11), "abcdefghijk");
  EXPECT_EQ(mem.Text(4, 1, 7), "lmno? x");
}

// A refusal moves on three rows: the answer on 5, row 6 passed over with its marks intact, the
// message on 7, the new prompt on 8.
TEST_F(PromptTest, RefusedAnswerIsFollowedByRedoFromStartAndThePromptAgain) {
  for (int col = 1; col <= 80; ++col) mem.video.Put(6, col, Cell{'#', 0x07});
  console.Locate(5, 4);
  mem.keys.Type("a,b\r\"a\" b\rc\r");
  EXPECT_EQ(PromptField(console, "Name"), "c");
  EXPECT_EQ(mem.Text(5, 4, 10), "Name? a,b ");
  EXPECT_EQ(mem.Text(6), std::string(80, '#'));
  EXPECT_EQ(mem.Text(7, 1, 16), "Redo from start ");
  EXPECT_EQ(mem.Text(8, 1, 12), "Name? \"a\" b ");
  EXPECT_EQ(mem.Text(10, 1, 16), "Redo from start ");
  EXPECT_EQ(mem.Text(11, 1, 8), "Name? c ");
  EXPECT_EQ(console.state().row, 12);
  EXPECT_EQ(console.state().col, 1);
}

TEST_F(PromptTest, LinePromptKeepsTheAnswerExactly) {
  console.Locate(6, 4);
  mem.keys.Type("  LAYER1,LAYER2  \r");
  const std::string answer = PromptLine(console, "");
  EXPECT_EQ(answer, "  LAYER1,LAYER2  ");
  EXPECT_EQ(answer.size(), 17u);
  EXPECT_EQ(mem.Text(6, 4, 17), answer);
  EXPECT_EQ(console.state().row, 7);

  mem.keys.Type("\r");
  EXPECT_EQ(PromptLine(console, "> "), "");
  EXPECT_EQ(mem.Text(7, 1, 3), ">  ");
}

// Six letters from column 75 end exactly in column 80, so Enter leaves the cursor on row 7 instead
// of row 6.
TEST_F(PromptTest, AnswerEndingInColumn80PutsTheNextOutputTwoRowsBelow) {
  console.Locate(5, 75);
  mem.keys.Type("abcdef\r");
  EXPECT_EQ(PromptLine(console, ""), "abcdef");
  EXPECT_EQ(console.state().row, 7);
  EXPECT_EQ(console.state().col, 1);
}

}  // namespace
}  // namespace mirvadex::console
