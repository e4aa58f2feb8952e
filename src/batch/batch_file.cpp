#include <string>

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/set_swap.h"
#include "platform/run_time_error.h"

namespace mirvadex::batch {

void ShowOutputFiles(console::Console& console, const Variables& v) {
  console.Locate(15, 4);
  console.PrintText("Output written to file -> ");
  console.PrintLine(v.ScriptPath);
  console.Locate(16, 4);
  console.PrintLine("Writing Batch file     -> C:\\DUDU.BAT");
}

void WriteBatchFile(console::Console& console, platform::Dos& dos, Variables& v, RunFiles& files) {
  ShowOutputFiles(console, v);

  const std::string text = WholeRunBatch(v.ScriptPath);
  const auto batch = dos.CreateForWriting(ResolveBatch(dos, v, files));
  batch->Write(text);
  batch->Prepare();
  // DOS goes on mid-line in a batch file replaced while it runs it.
  RefuseRunningSet(dos, *files.batch);
  batch->Commit();
}

void FinishRun(console::Console& console, platform::Dos& dos) {
  console.Locate(18, 4);
  console.PrintLine("Processing Complete!, Press any key to exit.");
  dos.ChangeDirectory("\\");
  console.WaitKey();
  console.ClearScreen();
  throw platform::ProgramEnd(0);
}

}  // namespace mirvadex::batch
