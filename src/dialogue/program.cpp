// The main sequence and the error recovery. A failure anywhere unwinds to the
// one handler here; the run goes on at the menu step or the drawing-set step
// of a loop, so neither recovery nor the help page ever nests.
#include "dialogue/program.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <string>
#include <string_view>
#include <utility>

#include "batch/batch.h"
#include "batch/generation.h"
#include "dialogue/routine_scope.h"
#include "platform/run_time_error.h"

namespace mirvadex::dialogue {

namespace {

using platform::ErrorNumber;

constexpr std::chrono::milliseconds kReportPause{300};

}  // namespace

Program::Program(platform::Pc& pc, platform::Dos& dos) : pc_(pc), dos_(dos), console_(pc) {}

void Program::MainSequence() {
  Step step = Step::kStart;
  bool failed = false;
  for (;;) {
    try {
      if (failed) {
        failed = false;
        step = ErrorRecovery();
      }
      RunFrom(step);
    } catch (const platform::RunTimeError& error) {
      Fail(error.number());
      failed = true;
    } catch (const std::bad_alloc&) {
      // Memory running out is a failure like any other, under its own number.
      Fail(ErrorNumber::kOutOfMemory);
      failed = true;
    }
  }
}

void Program::Fail(ErrorNumber number) {
  if (recovering_) FinalReport(number);
  error_number_ = number;
  recovering_ = true;
}

void Program::RunFrom(Step step) {
  switch (step) {
    case Step::kStart: {
      RoutineScope routine(*this, "MainSequence");
      console_.ClearScreen();
    }
      [[fallthrough]];
    case Step::kMenu:
      MenuStep();
      [[fallthrough]];
    case Step::kDrawingSet:
      break;
  }
  CaptureAndGenerate();
}

void Program::MenuStep() {
  MainMenu();
  while (v_.MenuChoice == "H") {
    HelpScreen();
    MainMenu();
  }
}

// Runs on one drive take turns with everything they write: the listing file
// they share, the script, the batch file and a per-drawing run's set, which
// a failure part-way then leaves whole.
void Program::CaptureAndGenerate() {
  RoutineScope routine(*this, "CaptureAndGenerate");
  AskDrawingSet();
  batch::Generation run(console_, dos_, v_);
  using GenerationStep = void (batch::Generation::*)();
  static constexpr std::pair<std::string_view, GenerationStep> kSteps[] = {
      {"CaptureDrawingList", &batch::Generation::CaptureDrawingList},
      {"WriteScriptFile", &batch::Generation::WriteScriptFile},
      {"WriteBatchFile", &batch::Generation::WriteBatchFile},
  };
  {
    const auto lock = batch::HoldListingFile(console_, dos_);
    for (const auto& [name, step] : kSteps) {
      RoutineScope scope(*this, name);
      (run.*step)();
    }
  }
  RoutineScope step(*this, "FinishRun");
  batch::FinishRun(console_, dos_);
}

Program::Step Program::ErrorRecovery() {
  RoutineScope routine(*this, "ErrorRecovery");
  switch (error_number_) {
    case ErrorNumber::kPathNotFound:
      return DirectoryNotFound();
    case ErrorNumber::kInputPastEndOfFile:
      return FilesNotFound();
    default:
      return UnexpectedError();
  }
}

// Open files stay open on this path: the failure came from a directory test
// or from creating a file, and the next pass asks the directory again.
Program::Step Program::DirectoryNotFound() {
  console_.Locate(10, 4);
  console_.PrintLine("That directory does not exist, please retry ");
  console_.Locate(11, 4);
  console_.PrintLine("(Press any key to continue) ");
  console_.Locate(7, 44);
  console_.PrintLine(std::string(33, ' '));
  console_.WaitKey();
  console_.Locate(10, 4);
  console_.PrintLine(std::string(45, ' '));
  console_.Locate(11, 4);
  console_.PrintLine(std::string(45, ' '));
  error_number_ = ErrorNumber::kNone;
  recovering_ = false;
  return Step::kDrawingSet;
}

Program::Step Program::FilesNotFound() {
  console_.Locate(20, 19);
  console_.PrintLine("File(s) not found, press any key to continue");
  console_.WaitKey();
  dos_.CloseAllFiles();
  error_number_ = ErrorNumber::kNone;
  recovering_ = false;
  return Step::kMenu;
}

// The recovery flag stays set: a second failure in the new pass is final.
Program::Step Program::UnexpectedError() {
  dos_.CloseAllFiles();
  console_.PrintLine(static_cast<long>(platform::ToInt(error_number_)));
  console_.WaitKey();
  return Step::kDrawingSet;
}

void Program::FinalReport(ErrorNumber number) {
  // DOS output goes to the hardware cursor, which is wherever the console's
  // next output would have gone.
  const auto& state = console_.state();
  pc_.display.SetCursorPosition(state.row, std::min(state.col, platform::kScreenCols));
  std::string report = "\r\n";
  report.append(platform::ErrorText(number)).append(" in ").append(current_routine_);
  report.append("\r\n\r\nHit any key to return to system");
  platform::ConsoleOutput(pc_, report);
  pc_.timer.Pause(kReportPause);
  pc_.keyboard.FlushBuffer();
  pc_.keyboard.ReadKey();
  platform::ConsoleOutput(pc_, "\r\n");
  throw platform::ProgramEnd(0);
}

}  // namespace mirvadex::dialogue
