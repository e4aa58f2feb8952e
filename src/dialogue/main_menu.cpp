// The main menu: freeze, thaw, help or exit, and the layer list for freeze
// and thaw, kept exactly as typed.
#include <string>
#include <string_view>

#include "console/prompt.h"
#include "dialogue/program.h"
#include "dialogue/routine_scope.h"
#include "dialogue/rules.h"
#include "platform/run_time_error.h"
#include "window/window.h"

namespace mirvadex::dialogue {

namespace {

constexpr std::string_view kMenuPrompt = "<F>reeze <T>haw <H>elp <E>xit :";
constexpr std::string_view kChoices = "FETH";

// The size test comes first because front() must not be called on an empty string.
bool IsChoice(const std::string& choice) {
  return choice.size() == 1 && kChoices.find(choice.front()) != std::string_view::npos;
}

// Asks for one layer list; an empty line stands for all layers.
std::string AskLayerList(console::Console& console, std::string_view text) {
  console.Locate(5, 4);
  console.PrintLine(text);
  console.Locate(6, 4);
  // PromptLine keeps the commas between layer names, where PromptField would return a single
  // field.
  std::string list = console::PromptLine(console, "");
  if (!list.empty()) return list;
  // Column 49 lies past both questions: the longer one, 44 characters from column 4, ends in
  // column 47.
  console.Locate(5, 49);
  console.PrintLine("*");
  return "*";
}

}  // namespace

void Program::MainMenu() {
  RoutineScope routine(*this, "MainMenu");
  console_.SetColor(3, 0);
  window::ShowMainWindow(pc_);
  for (;;) {
    console_.Locate(3, 4);
    const std::string answer = console::PromptField(console_, kMenuPrompt);
    // Only the first letter counts, so "thaw" becomes "T". An empty answer stays empty and is
    // asked again without a beep.
    v_.MenuChoice = UpperCase(answer.substr(0, 1));
    if (IsChoice(v_.MenuChoice)) break;
    if (!v_.MenuChoice.empty()) {
      console_.Beep();
      // Blanks columns 33 to 78. That includes the prompt's colon in column 34, which the next
      // pass prints again.
      console_.Locate(3, 33);
      console_.PrintLine(std::string(46, ' '));
    }
  }
  // "H" matches no branch and returns with mode and list untouched, for MenuStep to handle.
  if (v_.MenuChoice == "T") {
    v_.LayerMode = batch::LayerAction::kThaw;
    ThawPrompt();
    v_.LayerList = v_.ThawList;
  } else if (v_.MenuChoice == "F") {
    v_.LayerMode = batch::LayerAction::kFreeze;
    FreezePrompt();
    v_.LayerList = v_.FreezeList;
  } else if (v_.MenuChoice == "E") {
    console_.ClearScreen();
    console_.PrintLine("DUDU");
    // Run in main.cpp catches this, restores the host and returns the 0 as exit status.
    throw platform::ProgramEnd(0);
  }
}

void Program::FreezePrompt() {
  RoutineScope routine(*this, "FreezePrompt");
  v_.FreezeList = AskLayerList(console_, "Name of Layer(s) to Freeze <Return for all> ");
}

void Program::ThawPrompt() {
  RoutineScope routine(*this, "ThawPrompt");
  v_.ThawList = AskLayerList(console_, "Name of Layer(s) to Thaw <Return for all> ");
}

}  // namespace mirvadex::dialogue
