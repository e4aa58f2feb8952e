// The files a run writes (the listing, the script, the batch file), each
// resolved once where the run first needs it and kept until it is written:
// the checks below look at that answer and the write goes through it, so
// that a link changed after a check cannot lead the write anywhere else.
#pragma once

#include <optional>

#include "batch/variables.h"
#include "platform/dos/dos.h"

namespace mirvadex::batch {

struct RunFiles {
  std::optional<platform::WriteTarget> listing;
  std::optional<platform::WriteTarget> script;
  std::optional<platform::WriteTarget> batch;
};

// Whether writing `file` would write over a drawing, captured or not: a
// drawing's name (.DWG), as given or as a link leads, the backup beside one
// (.BAK), or a file that begins as a drawing does.
bool WritesOverADrawing(const platform::Dos& dos, const platform::WriteTarget& file);

// Resolves the listing file; 70 when it would be written over a drawing. The
// command interpreter refuses on its own a listing that would replace one of
// the files it lists.
void ResolveListing(const platform::Dos& dos, RunFiles& files);
// Resolves the script, and the batch file unless it is already, before
// either is written: 70 for a script in the place of the listing file or the
// batch file, and for either of them written over a drawing of the captured
// list (the same host file, through any links, as the listing found it) or
// over any other drawing.
void ResolveScript(const platform::Dos& dos, const Variables& v, RunFiles& files);
// The batch file, resolved and checked as ResolveScript does when that could
// not resolve it.
const platform::WriteTarget& ResolveBatch(const platform::Dos& dos, const Variables& v, RunFiles& files);

}  // namespace mirvadex::batch
