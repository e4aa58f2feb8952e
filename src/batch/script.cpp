#include <cstddef>
#include <string>

#include "batch/batch.h"
#include "batch/file_formats.h"

namespace mirvadex::batch {

namespace {

// Blocks go out to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 64 * 1024;

}  // namespace

void WriteScriptFile(platform::Dos& dos, Variables& v, RunFiles& files) {
  PrepareScriptFile(dos, v, files)->Commit();
  dos.DeleteFile(kListingFile);
}

std::unique_ptr<platform::OutputFile> PrepareScriptFile(platform::Dos& dos, Variables& v, RunFiles& files) {
  if (!files.script) ResolveScript(dos, v, files);
  auto script = dos.CreateForWriting(*files.script);
  std::string blocks;
  for (const std::string& name : v.DrawingList) {
    AppendBlock(blocks, v, name);
    if (blocks.size() >= kWriteChunk) {
      script->Write(blocks);
      blocks.clear();
    }
  }
  script->Write(blocks);
  script->WriteLine(kClosingLine);
  script->Prepare();
  return script;
}

}  // namespace mirvadex::batch
