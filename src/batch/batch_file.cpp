#include <string>
#include <string_view>

#include "batch/batch.h"
#include "platform/run_time_error.h"

namespace mirvadex::batch {

std::string BatchLiteral(std::string_view text) {
  std::string literal;
  for (const char c : text) {
    literal.push_back(c);
    if (c == '%') literal.push_back('%');
  }
  return literal;
}

void ShowOutputFiles(console::Console& console, const Variables& v) {
  console.Locate(15, 4);
  console.PrintText("Output written to file -> ");
  console.PrintLine(v.ScriptPath);
  console.Locate(16, 4);
  console.PrintLine("Writing Batch file     -> C:\\DUDU.BAT");
}

void WriteBatchFile(console::Console& console, platform::Dos& dos, Variables& v, RunFiles& files) {
  ShowOutputFiles(console, v);

  const auto batch = dos.CreateForWriting(ResolveBatch(dos, v, files));
  const std::string BatchCommand = "ACAD ACAD " + BatchLiteral(v.ScriptPath);
  for (const std::string_view line : kBatchOpening) batch->WriteLine(line);
  batch->WriteLine(BatchCommand);
  batch->Close();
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
