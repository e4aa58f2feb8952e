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

// A prompt whose answer must name an extension somewhere, with its default,
// its warning, and the cells blanked before it is asked again.
struct ExtensionPrompt {
  int row;
  std::string_view text;
  std::string_view extension;
  std::string_view fallback;
  std::string_view warning;  // on the next row
  int warning_cells;         // of the warning's row, from column 4
  int answer_col;            // where the blanked cells of the answer begin
  int answer_cells;
  // A further check of an answer that names the extension: the warning it
  // gets, or nothing when it is accepted.
  std::string_view (*further)(std::string_view answer) = nullptr;
};

constexpr std::string_view kSwitchWarning = "The only switch allowed is </S>, press any key to continue";

std::string_view RefusedSwitch(std::string_view answer) {
  return SplitPatternSwitches(answer) ? std::string_view() : kSwitchWarning;
}

// The two prompts, field by field as ExtensionPrompt lists them.
// clang-format off
constexpr ExtensionPrompt kPatternPrompt{8, "Files to process <*.DWG> : ", ".DWG", kDefaultPattern,
    "Filespec MUST have an extension of <.DWG>, press any key to continue", 75, 32, 46, RefusedSwitch};
constexpr ExtensionPrompt kScriptPrompt{12, "Output Script File name <C:\\ACAD\\LAYERS.SCR>: ", ".SCR",
    kDefaultScript, "You must have a file extension of <.SCR>, press any key to continue", 74, 49, 30};
// clang-format on

std::string AskWithExtension(console::Console& console, const ExtensionPrompt& p) {
  for (;;) {
    console.Locate(p.row, 4);
    std::string answer = UpperCase(console::PromptField(console, p.text));
    if (answer.empty()) {
      ConfirmDefault(console, p.row);
      return std::string(p.fallback);
    }
    std::string_view warning = p.warning;
    if (answer.find(p.extension) != std::string::npos) {
      if (p.further == nullptr) return answer;
      warning = p.further(answer);
      if (warning.empty()) return answer;
    }
    Warn(console, p.row + 1, warning);
    Blank(console, p.row + 1, 4, p.warning_cells);
    Blank(console, p.row, p.answer_col, p.answer_cells);
  }
}

// A name that DOS will not find as it is typed is refused where it is typed,
// by the rule --check reports the names it finds by: a drawing directory as
// one DOS finds no such directory (76, and the directory is asked again),
// a script as a name DOS cannot hold (64), since its directory is there on
// the host and only the name is at fault.
void RefuseMissedByDos(const platform::Dos& dos, std::string_view path, platform::ErrorNumber number) {
  if (dos.MissedByDos(path) != platform::dos::DosMisses::kNothing) platform::RaiseError(number);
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
  const auto pattern = SplitPatternSwitches(AskWithExtension(console_, kPatternPrompt));
  v_.FileSpec = pattern->pattern;
  v_.Subfolders = pattern->subfolders;
  CheckDirectory();
  EndOptionPrompt();
  v_.DrawingDir = WithTrailingBackslash(v_.DrawingDir);
  v_.DirCommand = MakeDirCommand(v_.DrawingDir, v_.FileSpec, v_.Subfolders);
  v_.ScriptPath = AskWithExtension(console_, kScriptPrompt);
  RefuseMissedByDos(dos_, v_.ScriptPath, platform::ErrorNumber::kBadFileName);
}

void Program::CheckDirectory() {
  RoutineScope routine(*this, "CheckDirectory");
  const auto directory = DirectoryToTest(v_.DrawingDir);
  if (directory) v_.DrawingDir = *directory;
  RefuseMissedByDos(dos_, WithTrailingBackslash(v_.DrawingDir), platform::ErrorNumber::kPathNotFound);
  if (!directory) return;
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
