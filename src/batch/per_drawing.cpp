#include "batch/per_drawing.h"

#include <cstddef>
#include <string>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/set_swap.h"
#include "platform/run_time_error.h"

namespace mirvadex::batch {

namespace {

// A script or batch file written into the set's folder, old or new, would
// go with what is replaced.
void RefuseFilesInTheSet(const PerDrawingSet& set, const RunFiles& files) {
  for (const auto* file : {&files.script, &files.batch}) {
    if (*file && set.swap->Holds(**file)) platform::RaiseError(platform::ErrorNumber::kPermissionDenied);
  }
}

}  // namespace

PerDrawingSet PrepareDrawingScripts(platform::Dos& dos, const Variables& v, const RunFiles& files) {
  const std::string folder = SetFolderOf(files.script->dos());
  const std::size_t count = v.DrawingList.size();
  PerDrawingSet set{nullptr, DrawSetId(), {}};
  set.batch = PerDrawingBatch(folder, set.id, count);
  const auto run = files.batch ? SetRunBy(dos, *files.batch) : SetRunBy(dos);
  set.swap = dos.ReplaceSet(folder, *files.script, set.id, SetRulesFor(folder, run));
  RefuseFilesInTheSet(set, files);
  const std::string to_do(ExtensionOf(Marker::kToDo));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = DrawingNumber(i, count);
    set.swap->Add(number + std::string(kDrawingScriptExtension), DrawingScript(v, v.DrawingList[i]));
    set.swap->Add(number + to_do, kMarkerText);
  }
  set.swap->Add(StampName(set.id), StampText(set.id));
  return set;
}

void WritePerDrawingBatch(console::Console& console, platform::Dos& dos, const Variables& v,
                          PerDrawingSet& set, platform::OutputFile& script, RunFiles& files) {
  ShowOutputFiles(console, v);
  ResolveBatch(dos, v, files);
  RefuseFilesInTheSet(set, files);
  const auto batch = dos.CreateForWriting(*files.batch);
  batch->Write(set.batch);
  batch->Prepare();
  // Asked once more at the last moment: DOS may have started the set since.
  RefuseRunningSet(dos, *files.batch);
  set.swap->PutInPlace(script, *batch);
}

}  // namespace mirvadex::batch
