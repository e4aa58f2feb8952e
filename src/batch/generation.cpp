#include "batch/generation.h"

#include "batch/batch.h"
#include "batch/set_swap.h"

namespace mirvadex::batch {

void Generation::CaptureDrawingList() { batch::CaptureDrawingList(console_, dos_, v_, files_); }

// What a killed run left is put right before the files of this one are
// resolved: it may put an old script back in the script's place.
void Generation::WriteScriptFile() {
  PutRightInterruptedSwaps(dos_, v_);
  ResolveScript(dos_, v_, files_);
  if (files_.batch) RefuseRunningSet(dos_, *files_.batch);
  if (!per_drawing()) {
    batch::WriteScriptFile(dos_, v_, files_);
    return;
  }
  set_ = PrepareDrawingScripts(dos_, v_, files_);
  script_ = PrepareScriptFile(dos_, v_, files_);
  dos_.DeleteFile(kListingFile);
}

void Generation::WriteBatchFile() {
  if (per_drawing()) {
    WritePerDrawingBatch(console_, dos_, v_, set_, *script_, files_);
  } else {
    batch::WriteBatchFile(console_, dos_, v_, files_);
  }
}

}  // namespace mirvadex::batch
