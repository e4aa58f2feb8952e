#include "batch/generation.h"

#include "batch/batch.h"

namespace mirvadex::batch {

void Generation::CaptureDrawingList() { batch::CaptureDrawingList(console_, dos_, v_, files_); }

void Generation::WriteScriptFile() {
  if (per_drawing()) {
    set_ = PrepareDrawingScripts(dos_, v_);
    ResolveScript(dos_, v_, files_);
    RefuseFilesInTheSet(set_, files_);
  }
  batch::WriteScriptFile(dos_, v_, files_);
}

void Generation::WriteBatchFile() {
  if (per_drawing()) {
    WritePerDrawingBatch(console_, dos_, v_, set_, files_);
  } else {
    batch::WriteBatchFile(console_, dos_, v_, files_);
  }
}

}  // namespace mirvadex::batch
