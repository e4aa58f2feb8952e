#include "batch/per_drawing.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "platform/run_time_error.h"

namespace mirvadex::batch {

std::string DrawSetId() {
  std::random_device device;
  const std::uint64_t high = device();
  return SetIdFrom(high << 32 | device());
}

PerDrawingSet PrepareDrawingScripts(platform::Dos& dos, const Variables& v) {
  const std::string folder = SetFolderOf(dos.Resolve(v.ScriptPath).dos);
  const std::size_t count = v.DrawingList.size();
  PerDrawingSet set{nullptr, DrawSetId(), {}};
  set.batch = PerDrawingBatch(folder, set.id, count);
  set.folder = dos.ReplaceDirectory(folder, IsSetEntry);
  const std::string to_do(ExtensionOf(Marker::kToDo));
  for (std::size_t i = 0; i < count; ++i) {
    const std::string number = DrawingNumber(i, count);
    set.folder->Add(number + std::string(kDrawingScriptExtension), DrawingScript(v, v.DrawingList[i]));
    set.folder->Add(number + to_do, kMarkerText);
  }
  set.folder->Add(StampName(set.id), StampText(set.id));
  return set;
}

void WritePerDrawingBatch(console::Console& console, platform::Dos& dos, const Variables& v,
                          PerDrawingSet& set) {
  ShowOutputFiles(console, v);
  const auto batch = dos.CreateForWriting(kBatchFile);
  batch->Write(set.batch);
  set.folder->PutInPlace();
  try {
    batch->Close();
  } catch (const platform::RunTimeError&) {
    try {
      set.folder->Restore();
    } catch (const platform::RunTimeError&) {
      // The batch file's own failure is the one to report.
    }
    throw;
  }
}

}  // namespace mirvadex::batch
