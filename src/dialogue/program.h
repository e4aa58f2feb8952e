// The main sequence of the dialogue and its one error handler. The routines
// share the program-wide variables and take no arguments.
#pragma once

#include <string_view>

#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"
#include "platform/run_time_error.h"

namespace mirvadex::dialogue {

class Program {
 public:
  Program(platform::Pc& pc, platform::Dos& dos);

  // Runs the whole dialogue; ends by throwing platform::ProgramEnd.
  [[noreturn]] void MainSequence();

  // The routines of the dialogue. Each can be run on its own; a failure
  // inside one propagates as platform::RunTimeError to the main sequence.

  // Returns after freeze or thaw with the layer list set, or with MenuChoice
  // "H": the main sequence then shows the help page and the menu again, so
  // that visits to the help page do not nest. Exit ends the program.
  void MainMenu();
  void FreezePrompt();
  void ThawPrompt();
  // The page and the key that closes it; leaves the screen blank in 7 on 0.
  void HelpScreen();
  [[noreturn]] void CaptureAndGenerate();
  void AskDrawingSet();
  void CheckDirectory();
  void EndOptionPrompt();

  batch::Variables& variables() { return v_; }
  console::Console& console() { return console_; }

  // The error state: the number of the failure being handled, and the
  // recovery flag, which stays set after a failure other than 76 and 62.
  platform::ErrorNumber error_number() const { return error_number_; }
  bool recovering() const { return recovering_; }
  // The routine that is running, or that was running when a failure struck.
  std::string_view current_routine() const { return current_routine_; }

 private:
  // Where the main sequence goes on after a failure.
  enum class Step { kStart, kMenu, kDrawingSet };

  class RoutineScope;

  [[noreturn]] void RunFrom(Step step);
  void MenuStep();
  // Takes a failure: the final report when already recovering.
  void Fail(platform::ErrorNumber number);
  Step ErrorRecovery();
  Step DirectoryNotFound();
  Step FilesNotFound();
  Step UnexpectedError();
  // The report of a failure that struck while recovering; ends the program.
  [[noreturn]] void FinalReport(platform::ErrorNumber number);

  platform::Pc& pc_;
  platform::Dos& dos_;
  console::Console console_;
  batch::Variables v_;
  platform::ErrorNumber error_number_ = platform::ErrorNumber::kNone;
  bool recovering_ = false;
  std::string_view current_routine_ = "MainSequence";
};

}  // namespace mirvadex::dialogue
