// The steps of a run after its prompts, the same for both forms of a run:
// the drawing list, the script and the batch file. Either form first puts
// right what an interrupted replacement of a set left, and refuses (55) to
// replace C:\DUDU.BAT while DOS runs the set it names. A per-drawing run
// prepares its set of scripts with the whole run's script and puts all of it
// in place with the batch file (set_swap.h). The files each step writes are
// resolved once and kept from step to step (own_files.h).
#pragma once

#include <memory>

#include "batch/own_files.h"
#include "batch/per_drawing.h"
#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

class Generation {
 public:
  Generation(console::Console& console, platform::Dos& dos, Variables& v)
      : console_(console), dos_(dos), v_(v) {}

  void CaptureDrawingList();
  void WriteScriptFile();
  void WriteBatchFile();

 private:
  bool per_drawing() const { return v_.Form == RunForm::kPerDrawing; }

  console::Console& console_;
  platform::Dos& dos_;
  Variables& v_;
  RunFiles files_;
  PerDrawingSet set_;
  std::unique_ptr<platform::OutputFile> script_;  // a per-drawing run's, until its set is put in place
};

}  // namespace mirvadex::batch
