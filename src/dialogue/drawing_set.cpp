// The drawing-set prompts: directory, file pattern, end option and script
// name, each with its default or its check, and the listing command.
#include <string>
#include <string_view>

#include "console/prompt.h"
#include "dialogue/program.h"
#include "dialogue/routine_scope.h"
#include "dialogue/rules.h"

namespace mirvadex::dialogue {

namespace {

constexpr std::string_view kDefaultDirectory = "c:\\acad\\projects\\";
constexpr std::string_view kDefaultPattern = "*.dwg";  // set after the upper-casing, so it stays lower case
constexpr std::string_view kDefaultScript = "C:\\ACAD\\LAYERS.SCR";
constexpr std::string_view kDefaultSelected = "Default Selected";

void ConfirmDefault(console::Console& console, int row) {
  console.Locate(row, 55);
  console.PrintLine(kDefaultSelected);
}

// A warning in 11 on 0 until a key, then the dialogue colours again.
void Warn(console::Console& console, int row, std::string_view text) {
  console.Locate(row, 4);
  console.SetColor(11, 0);
  console.PrintLine(text);
  console.WaitKey();
  console.SetColor(3, 0);
}

void Blank(console::Console& console, int row, int col, int count) {
  console.Locate(row, col);
  console.PrintLine(std::string(static_cast<std::size_t>(count), ' '));
}

}  // namespace

void Program::AskDrawingSet() {
  RoutineScope routine(*this, "AskDrawingSet");
  console_.SetColor(3, 0);
  console_.PrintLine();
  console_.Locate(7, 4);
  v_.DrawingDir = console::PromptField(console_, "Directory to Capture <C:\\ACAD\\PROJECTS> :");
  if (v_.DrawingDir.empty()) {
    v_.DrawingDir = kDefaultDirectory;
    ConfirmDefault(console_, 7);
  }
  AskPattern();
  CheckDirectory();
  EndOptionPrompt();
  v_.DrawingDir = WithTrailingBackslash(v_.DrawingDir);
  v_.DirCommand = MakeDirCommand(v_.DrawingDir, v_.FileSpec);
  AskScriptName();
}

void Program::AskPattern() {
  for (;;) {
    console_.Locate(8, 4);
    v_.FileSpec = UpperCase(console::PromptField(console_, "Files to process <*.DWG> : "));
    if (v_.FileSpec.empty()) {
      v_.FileSpec = kDefaultPattern;
      ConfirmDefault(console_, 8);
      return;
    }
    if (v_.FileSpec.find(".DWG") != std::string::npos) return;
    Warn(console_, 9, "Filespec MUST have an extension of <.DWG>, press any key to continue");
    Blank(console_, 9, 4, 75);
    Blank(console_, 8, 32, 46);
  }
}

void Program::AskScriptName() {
  for (;;) {
    console_.Locate(12, 4);
    v_.ScriptPath =
        UpperCase(console::PromptField(console_, "Output Script File name <C:\\ACAD\\LAYERS.SCR>: "));
    if (v_.ScriptPath.empty()) {
      v_.ScriptPath = kDefaultScript;
      ConfirmDefault(console_, 12);
      return;
    }
    if (v_.ScriptPath.find(".SCR") != std::string::npos) return;
    Warn(console_, 13, "You must have a file extension of <.SCR>, press any key to continue");
    Blank(console_, 12, 49, 30);
    Blank(console_, 13, 4, 74);
  }
}

void Program::CheckDirectory() {
  RoutineScope routine(*this, "CheckDirectory");
  const auto directory = DirectoryToTest(v_.DrawingDir);
  if (!directory) return;
  v_.DrawingDir = *directory;
  dos_.ChangeDirectory(v_.DrawingDir);
  dos_.ChangeDirectory("c:\\");
}

void Program::EndOptionPrompt() {
  RoutineScope routine(*this, "EndOptionPrompt");
  std::string answer;
  for (;;) {
    console_.Locate(9, 4);
    answer = UpperCase(console::PromptField(console_, "<E>nd, <N>o BAK or <C>lean drawings :"));
    if (IsEndOptionAccepted(answer)) break;
    if (!answer.empty()) {
      console_.Beep();
      Blank(console_, 9, 43, 30);
    }
  }
  v_.EndOption = EndFormOf(answer);
  // Only the one-letter answers are confirmed.
  const std::string_view confirmation = answer == "C"   ? "You selected CLEAN"
                                        : answer == "E" ? "You selected End"
                                        : answer == "N" ? "Delete BAK Files"
                                                        : "";
  if (!confirmation.empty()) {
    console_.Locate(9, 55);
    console_.PrintLine(confirmation);
  }
}

}  // namespace mirvadex::dialogue
