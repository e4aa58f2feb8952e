// Batch generation: the drawing list taken from the directory listing, the
// AutoCAD script file, the batch file and the closing screen.
#pragma once

#include <string_view>

#include "batch/variables.h"
#include "console/console.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

inline constexpr std::string_view kListingFile = "C:\\$$$.DTA";
inline constexpr std::string_view kBatchFile = "C:\\DUDU.BAT";

// The steps of the run after the prompts, in their order. FinishRun ends the
// program (throws platform::ProgramEnd).
void CaptureDrawingList(console::Console& console, platform::Dos& dos, Variables& v);
void WriteScriptFile(platform::Dos& dos, Variables& v);
void WriteBatchFile(console::Console& console, platform::Dos& dos, Variables& v);
[[noreturn]] void FinishRun(console::Console& console, platform::Dos& dos);

}  // namespace mirvadex::batch
