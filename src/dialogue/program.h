// The main sequence of the dialogue and its one error handler. The routines
// share the program-wide variables and take no arguments.
#pragma once

#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"
#include "platform/pc.h"

namespace mirvadex::dialogue {

class Program {
 public:
  Program(platform::Pc& pc, platform::Dos& dos);

  // Runs the whole dialogue; ends by throwing platform::ProgramEnd.
  [[noreturn]] void MainSequence();

  batch::Variables& variables() { return v_; }
  console::Console& console() { return console_; }

 private:
  platform::Pc& pc_;
  platform::Dos& dos_;
  console::Console console_;
  batch::Variables v_;
};

}  // namespace mirvadex::dialogue
