// The steps of a run after its prompts, the same for both forms of a run:
// the drawing list, the script and the batch file. A per-drawing run
// prepares its set of scripts with the whole run's script and puts it in
// place with the batch file. The files each step writes are resolved once
// and kept from step to step (own_files.h).
#pragma once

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
};

}  // namespace mirvadex::batch
