// The help page: one fixed, coloured page drawn run by run, closed by any key.
#include <string>
#include <vector>

#include "dialogue/program.h"
#include "dialogue/routine_scope.h"

namespace mirvadex::dialogue {

namespace {

// Code page 437 box characters.
const std::string kTopLeft = "\xDA";
// Each constant is a single byte and fills one screen cell, so a count passed to Repeat is also a
// number of columns.
const std::string kHorizontal = "\xC4";
const std::string kTeeDown = "\xC2";
const std::string kTopRight = "\xBF";
const std::string kVertical = "\xB3";
const std::string kTeeRight = "\xC3";
const std::string kTeeUp = "\xC1";
const std::string kTeeLeft = "\xB4";
const std::string kBottomLeft = "\xC0";
const std::string kBottomRight = "\xD9";
// These corners join double uprights to single horizontals, so the box around the closing message
// uses kHorizontal as well.
const std::string kDoubleTopLeft = "\xD6";
const std::string kDoubleTopRight = "\xB7";
const std::string kDoubleVertical = "\xBA";
const std::string kDoubleBottomLeft = "\xD3";
const std::string kDoubleBottomRight = "\xBD";

// A count of zero or less gives an empty string.
std::string Repeat(const std::string& text, int count) {
  std::string result;
  for (int i = 0; i < count; ++i) result += text;
  return result;
}

// The count must not be negative: the cast would turn it into a huge size and the string
// constructor would throw.
std::string Blanks(int count) { return std::string(static_cast<std::size_t>(count), ' '); }

// One stretch of text on one row in one colour pair. Rows and columns count from 1, and the text
// has to end by column 80.
struct Run {
  int row;
  int col;
  std::string text;
  // Body text takes these two defaults; a run that stands out gives both colours of its own.
  int foreground = 11;
  int background = 7;
};

// The runs in drawing order; where runs overlap, the later one wins.
std::vector<Run> HelpPage() {
  const std::string v = kVertical;
  // Columns are fixed numbers, so a changed text needs its padding and the column of the next run
  // adjusted too. In row 2 the title fills 5 + 42 + 6 = 53 cells from column 28 and so reaches
  // column 80; the upright drawn after it takes that cell back. In row 1, 1 + 25 + 1 + 52 + 1 = 80
  // cells put the tee in column 27, above the divider of row 2.
  return {
      {1, 1, kTopLeft + Repeat(kHorizontal, 25) + kTeeDown + Repeat(kHorizontal, 52) + kTopRight},
      {2, 1, v},
      {2, 2, "Help Screen For Mirvadex ", 15, 3},
      {2, 27, v},
      {2, 28, Blanks(5) + "An AutoCad Utility Program By Quillendorff" + Blanks(6), 15, 3},
      {2, 80, v},
      {3, 1, kTeeRight + Repeat(kHorizontal, 25) + kTeeUp + Repeat(kHorizontal, 52) + kTeeLeft},
      {4, 1, v},
      {4, 2, "1. ", 15, 7},
      {4, 5, "Select "},
      {4, 12, "<F>", 14, 7},
      {4, 15, "reeze or "},
      {4, 24, "<T>", 14, 7},
      {4, 27, "haw by pressing "},
      {4, 43, "F ", 14, 7},
      {4, 45, "or "},
      {4, 48, "T ", 14, 7},
      {4, 50, "then the Return Key." + Blanks(10)},
      {4, 80, v},
      {5, 1, v + "   Pressing "},
      {5, 14, "E ", 14, 7},
      {5, 16, "exits the program, and "},
      {5, 39, "H ", 14, 7},
      {5, 41, "bring you to this screen." + Blanks(14)},
      {5, 80, v},
      {6, 1, v},
      {6, 2, "2. ", 15, 7},
      {6, 5, "Enter name of layer(s) to act on. Press return to act on "},
      {6, 62, "ALL ", 14, 7},
      {6, 66, "layers with   " + v},
      {7, 1, v + "   the exception of the current layer, or enter layer names like this:        " + v},
      {8, 1, v + "   "},
      {8, 5, "LAYER1NAME,LAYER2NAME,LAYER3NAME,LAYER4NAME" + Blanks(32), 14, 7},
      {8, 80, v},
      {9, 1, v + "   Do not add a comma after the last layername. The layernames are the names  " + v},
      {10, 1, v + "   unique to your own application, and must exist on the drawings you act on. " + v},
      {11, 1, v},
      {11, 2, "3. ", 15, 7},
      {11, 5, "You are prompted for a directory name to capture. Pressing Return selects  " + v},
      {12, 1, v + "   the default, or you may type a PathSpec of your own." + Blanks(23)},
      {12, 80, v},
      {13, 1, v},
      {13, 2, "4. ", 15, 7},
      {13, 5, "You are prompted for a FileSpec. Pressing Return selects "},
      {13, 62, "ALL ", 14, 7},
      {13, 66, "drawings, or  " + v},
      {14, 1, v + "   you can enter a filespec like this: "},
      {14, 41, "FL*.DWG ", 14, 7},
      {14, 49, "- this would select all        " + v},
      {15, 1, v + "   drawings that begin with FL." + Blanks(47)},
      {15, 80, v},
      {16, 1, v},
      {16, 2, "5. ", 15, 7},
      {16, 5, "This option allows you to exit the drawing using END,No BAK or Clean.   "},
      {16, 76, "    " + v},
      {17, 1, v + Blanks(25)},
      {17, 27, Blanks(53), 14, 7},
      {17, 80, v},
      {18, 1, v},
      {18, 2, "6. ", 15, 7},
      {18, 5, "Lastly, you are prompted for an output Script filename. Here you can enter " + v},
      {19, 1, v + "  "},
      {19, 3, Blanks(2), 15, 7},
      {19, 5, "any legitimate DOS filename, as long as it has an extension of  "},
      {19, 69, ".SCR       ", 14, 7},
      {19, 80, v},
      {20, 1, v},
      {20, 2, Blanks(78)},
      {20, 80, v},
      {21, 1, v},
      {21, 2, kDoubleTopLeft + Repeat(kHorizontal, 76) + kDoubleTopRight, 15, 7},
      {21, 80, v},
      {22, 1, v},
      {22, 2,
       kDoubleVertical + "This concludes the Help Section, Please press any key to exit to Main Screen ", 15,
       7},
      {22, 79, kDoubleVertical, 15, 3},
      {22, 80, v},
      {23, 1, v},
      {23, 2, kDoubleBottomLeft + Repeat(kHorizontal, 76) + kDoubleBottomRight, 15, 7},
      {23, 80, v},
      {24, 1, kBottomLeft + Repeat(kHorizontal, 78) + kBottomRight},
      {25, 1, Blanks(80), 7, 0},
  };
}

}  // namespace

// Does not go back to the menu itself: MenuStep calls MainMenu again, which sets its own colours
// and shows its window anew.
void Program::HelpScreen() {
  RoutineScope routine(*this, "HelpScreen");
  // Built on the first visit and reused afterwards. If memory runs out during the building, the
  // static stays uninitialised and the next visit tries again.
  static const std::vector<Run> page = HelpPage();
  console_.ClearScreen();
  for (const Run& run : page) {
    // Colour and position are set for each run, so none depends on where the one before it
    // stopped.
    console_.SetColor(run.foreground, run.background);
    console_.Locate(run.row, run.col);
    console_.PrintText(run.text);
  }
  console_.WaitKey();
  // Still 7 on 0 from row 25.
  console_.ClearScreen();
}

}  // namespace mirvadex::dialogue
