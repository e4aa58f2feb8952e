// The main menu: its question, the choices and the layer lists.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "dialogue_fixture.h"

namespace mirvadex::dialogue::testing {
namespace {

constexpr const char* kMenuPrompt = "<F>reeze <T>haw <H>elp <E>xit :? ";

using MainMenuTest = DialogueTest;

TEST_F(MainMenuTest, TakesTheFirstLetterUpperCased) {
  struct Case {
    const char* answer;
    const char* choice;
    std::optional<batch::LayerAction> mode;  // nothing: left as it was
  };
  const Case cases[] = {
      {"freeze\r", "F", batch::LayerAction::kFreeze},
      {"Thaw\r", "T", batch::LayerAction::kThaw},
      {"   t\r", "T", batch::LayerAction::kThaw},
      {"h\r", "H", std::nullopt},
  };
  for (const Case& c : cases) {
    // The opposite of the expected mode, so a menu that sets nothing cannot pass. An empty mode
    // compares unequal to kThaw, so the help case starts from kThaw and has to keep it.
    const auto before =
        c.mode == batch::LayerAction::kThaw ? batch::LayerAction::kFreeze : batch::LayerAction::kThaw;
    v.LayerMode = before;
    keys.Type(c.answer);
    // Help asks for no list and leaves this Enter unread. That does no harm while it is the last
    // case; a case after it would get the Enter as its menu answer.
    keys.Type("\r");  // the layer list, if one is asked
    program.MainMenu();
    EXPECT_EQ(v.MenuChoice, c.choice) << c.answer;
    EXPECT_EQ(v.LayerMode, c.mode.value_or(before)) << c.answer;
    EXPECT_EQ(m.display.bells, 0) << c.answer;
    m.display.bells = 0;
  }
}

TEST_F(MainMenuTest, OpensTheWindowAndAsksAtRow3) {
  program.console().SetColor(7, 0);
  EXPECT_THROW(program.MainMenu(), platform::KeysExhausted);
  EXPECT_EQ(Text(1, 3, 24), "Mirvadex By Quillendorff");
  EXPECT_EQ(Attr(1, 1), 0x03);
  EXPECT_EQ(Text(3, 4, 33), kMenuPrompt);
  EXPECT_EQ(Attr(3, 4), 0x03);
}

TEST_F(MainMenuTest, AnotherLetterBeepsAndBlanksTheAnswerButEnterAloneDoesNot) {
  keys.Type("xyz\r");
  EXPECT_THROW(program.MainMenu(), platform::KeysExhausted);
  EXPECT_EQ(m.display.bells, 1);
  // The prompt's 33 characters and 42 blanks make 75 cells, columns 4 to 78.
  EXPECT_EQ(Text(3, 4, 75), kMenuPrompt + std::string(42, ' '));
  // The letter is stored before it is checked, so a refused X can still be read here, and Enter
  // alone leaves an empty choice.
  EXPECT_EQ(v.MenuChoice, "X");

  keys.Type("\r");
  EXPECT_THROW(program.MainMenu(), platform::KeysExhausted);
  EXPECT_EQ(m.display.bells, 1);
  EXPECT_EQ(v.MenuChoice, "");
  EXPECT_EQ(Text(3, 4, 33), kMenuPrompt);
}

// Commas, quotes and blanks at either end survive, since the list is taken as a whole line and not
// by the field rule.
TEST_F(MainMenuTest, TheFreezeListIsKeptExactlyAsTyped) {
  keys.Type("f\r  LAYER1,\"LAYER 2\",  \r");
  program.MainMenu();
  EXPECT_EQ(Text(5, 4, 44), "Name of Layer(s) to Freeze <Return for all> ");
  EXPECT_EQ(v.FreezeList, "  LAYER1,\"LAYER 2\",  ");
  EXPECT_EQ(v.LayerList, v.FreezeList);
  EXPECT_EQ(Text(6, 4, 21), v.FreezeList);
  // Column 49 is where the star for all layers is shown; a typed list leaves it blank.
  EXPECT_EQ(Text(5, 49, 1), " ");
}

TEST_F(MainMenuTest, AnEmptyThawListIsAllLayers) {
  v.FreezeList = "KEPT";
  keys.Type("t\r\r");
  program.MainMenu();
  EXPECT_EQ(Text(5, 4, 46), "Name of Layer(s) to Thaw <Return for all>    *");
  EXPECT_EQ(v.ThawList, "*");
  EXPECT_EQ(v.LayerList, "*");
  EXPECT_EQ(v.LayerMode, batch::LayerAction::kThaw);
  EXPECT_EQ(v.FreezeList, "KEPT");
}

TEST_F(MainMenuTest, ExitClearsTheScreenAndEnds) {
  keys.Type("exit\r");
  try {
    program.MainMenu();
    FAIL() << "the menu returned";
  } catch (const platform::ProgramEnd& end) {
    EXPECT_EQ(end.status(), 0);
  }
  EXPECT_EQ(Text(1), "DUDU" + std::string(76, ' '));
  EXPECT_EQ(Attr(1, 1), 0x03);
  EXPECT_EQ(Attr(25, 80), 0x03);
  EXPECT_EQ(Text(2, 1, 79), std::string(79, ' '));
  EXPECT_EQ(program.console().state().row, 2);
  EXPECT_EQ(program.console().state().col, 1);
  // Leaving from the menu writes neither a script nor a batch file.
  EXPECT_TRUE(std::filesystem::is_empty(root));
}

}  // namespace
}  // namespace mirvadex::dialogue::testing
