#include "batch/own_files.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "batch/batch.h"
#include "batch/preflight.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

using platform::WriteTarget;

// The part of a name before its extension ("PLAN1" of "PLAN1.DWG"), when the
// extension is `extension`.
std::optional<std::string_view> BaseWith(std::string_view name, std::string_view extension) {
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos || !platform::EqualIgnoringCase(name.substr(dot + 1), extension))
    return std::nullopt;
  return name.substr(0, dot);
}

bool NamesADrawing(const platform::Dos& dos, const WriteTarget& file, std::string_view name) {
  if (BaseWith(name, "DWG")) return true;
  const auto backup = BaseWith(name, "BAK");
  return backup && dos.HasBeside(file, std::string(*backup) + ".DWG");
}

// Whether a DOS file name below DrawingDir ("PLAN1.DWG", "JOB1\\PLAN2.DWG")
// is that of a drawing of the captured list.
bool IsCapturedName(const Variables& v, std::string_view file) {
  const auto dot = file.find('.', file.rfind('\\') + 1);
  if (dot == std::string_view::npos || !platform::EqualIgnoringCase(file.substr(dot), ".DWG")) return false;
  const std::string_view base = file.substr(0, dot);
  return std::ranges::any_of(
      v.DrawingList, [&](const std::string& name) { return platform::EqualIgnoringCase(name, base); });
}

// Whether writing `file` would change a drawing of the captured list: the
// same host file, through any links on either side.
bool IsCapturedDrawing(const platform::Dos& dos, const Variables& v, const WriteTarget& file) {
  return std::ranges::any_of(dos.ListedAs(file),
                             [&](const std::string& name) { return IsCapturedName(v, name); });
}

void RefuseDrawing(const platform::Dos& dos, const Variables& v, const WriteTarget& file) {
  if (WritesOverADrawing(dos, file) || IsCapturedDrawing(dos, v, file))
    platform::RaiseError(platform::ErrorNumber::kPermissionDenied);
}

// For a comparison only: a file that cannot be resolved is no other file.
std::optional<WriteTarget> TryResolve(const platform::Dos& dos, std::string_view path) {
  try {
    return dos.ResolveForWriting(path);
  } catch (const platform::RunTimeError&) {
    return std::nullopt;
  }
}

}  // namespace

bool WritesOverADrawing(const platform::Dos& dos, const WriteTarget& file) {
  return NamesADrawing(dos, file, file.given_name()) || NamesADrawing(dos, file, file.real_name()) ||
         ClassifyDrawing(file.Head(kVersionCodeBytes)).verdict != DrawingVersion::Verdict::kNotDrawing;
}

void ResolveListing(const platform::Dos& dos, RunFiles& files) {
  files.listing.emplace(dos.ResolveForWriting(kListingFile));
  if (WritesOverADrawing(dos, *files.listing)) platform::RaiseError(platform::ErrorNumber::kPermissionDenied);
}

void ResolveScript(const platform::Dos& dos, const Variables& v, RunFiles& files) {
  WriteTarget script = dos.ResolveForWriting(v.ScriptPath);
  if (!files.listing) files.listing = TryResolve(dos, kListingFile);
  if (!files.batch) {
    // Where it cannot be resolved, the batch file's own step says why.
    files.batch = TryResolve(dos, kBatchFile);
    if (files.batch) RefuseDrawing(dos, v, *files.batch);
  }
  const auto is = [&](const std::optional<WriteTarget>& own) { return own && dos.SameFile(script, *own); };
  if (is(files.listing) || is(files.batch)) platform::RaiseError(platform::ErrorNumber::kPermissionDenied);
  RefuseDrawing(dos, v, script);
  files.script.emplace(std::move(script));
}

const WriteTarget& ResolveBatch(const platform::Dos& dos, const Variables& v, RunFiles& files) {
  if (!files.batch) {
    files.batch.emplace(dos.ResolveForWriting(kBatchFile));
    RefuseDrawing(dos, v, *files.batch);
  }
  return *files.batch;
}

}  // namespace mirvadex::batch
