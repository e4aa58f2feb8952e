#include "batch/set_swap.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <random>
#include <vector>

#include "batch/batch.h"
#include "batch/text_reader.h"
#include "platform/dos/file_facts.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::batch {

namespace {

// A stamp is a signature line and the ID: a few dozen bytes.
constexpr std::size_t kStampBytes = 64;

std::optional<SetReference> ReadSet(platform::InputFile& file) {
  DosTextReader reader(file);
  SetBatchReader set;
  try {
    while (const auto line = reader.Next()) set.Read(*line);
  } catch (const platform::RunTimeError&) {
    return std::nullopt;
  }
  return set.Result();
}

// The ID of a folder's stamp, upper case, when it holds one.
std::optional<std::string> StampedId(const platform::FolderView& folder) {
  for (const std::string& name : folder.names()) {
    if (IsStamp(name, folder.Head(name, kStampBytes)))
      return platform::UpperCase(name.substr(0, name.find('.')));
  }
  return std::nullopt;
}

// "C:\ACAD\LAYERS" -> "C:\ACAD"; the root stays "C:\".
std::string ParentOf(std::string_view folder) {
  const auto cut = folder.rfind('\\');
  if (cut == std::string_view::npos) return {};
  return std::string(folder.substr(0, cut == 2 ? 3 : cut));
}

// This run's set folder, when its script makes one.
std::optional<std::string> SetFolderOfScript(const platform::Dos& dos, std::string_view script) {
  try {
    return SetFolderOf(dos.Resolve(script).dos);
  } catch (const platform::RunTimeError&) {
    return std::nullopt;  // the script's own step says why
  }
}

// The directories where interrupted replacements may wait, each once.
std::vector<std::string> SwapDirectories(const std::optional<std::string>& folder,
                                         const std::optional<SetReference>& run) {
  std::vector<std::string> dirs;
  for (const auto* at : {folder ? &*folder : nullptr, run ? &run->folder : nullptr}) {
    if (at == nullptr) continue;
    const std::string dir = ParentOf(*at);
    if (!dir.empty() &&
        std::ranges::none_of(dirs, [&](const std::string& d) { return platform::EqualIgnoringCase(d, dir); }))
      dirs.push_back(dir);
  }
  return dirs;
}

}  // namespace

std::optional<SetReference> SetRunBy(const platform::Dos& dos, const platform::WriteTarget& batch) {
  if (!batch.exists()) return std::nullopt;
  try {
    const auto file = dos.OpenForReading(batch);
    return ReadSet(*file);
  } catch (const platform::RunTimeError&) {
    return std::nullopt;
  }
}

std::optional<SetReference> SetRunBy(const platform::Dos& dos) {
  try {
    const auto file = dos.OpenForReading(kBatchFile);
    return ReadSet(*file);
  } catch (const platform::RunTimeError&) {
    return std::nullopt;
  }
}

platform::SetRules SetRulesFor(std::string_view folder, const std::optional<SetReference>& run) {
  const bool named_by_earlier_batch =
      run && run->form == SetForm::kEarlier && platform::EqualIgnoringCase(run->folder, folder);
  const std::optional<std::string> running_id =
      run && run->form == SetForm::kStamped ? std::optional(platform::UpperCase(run->id)) : std::nullopt;
  return platform::SetRules{
      .replaceable =
          [=](const platform::FolderView& set) {
            const bool entries = std::ranges::all_of(
                set.names(), [&](const std::string& name) { return IsSetEntry(name) && set.IsFile(name); });
            return entries && (named_by_earlier_batch || StampedId(set).has_value());
          },
      .is_set = [](const platform::FolderView& set,
                   std::string_view id) { return StampedId(set) == platform::UpperCase(id); },
      .current = [=](std::string_view id) { return running_id == platform::UpperCase(id); },
  };
}

void PutRightInterruptedSwaps(platform::Dos& dos, const Variables& v) {
  const auto run = SetRunBy(dos);
  const auto folder = SetFolderOfScript(dos, v.ScriptPath);
  for (const std::string& dir : SwapDirectories(folder, run)) dos.RecoverSwaps(dir, SetRulesFor({}, run));
}

std::vector<SwapFinding> InterruptedSwapFindings(const platform::Dos& dos,
                                                 const std::optional<SetReference>& run,
                                                 const std::optional<std::string>& script) {
  const auto rules = SetRulesFor({}, run);
  const auto folder = script ? SetFolderOfScript(dos, *script) : std::nullopt;
  std::vector<SwapFinding> findings;
  for (const std::string& dir : SwapDirectories(folder, run)) {
    for (const auto& swap : dos.InterruptedSwaps(dir)) {
      findings.push_back(
          {swap.folder,
           "its replacement by set " + swap.id + " was interrupted; the next mirvadex run " +
               (rules.current(swap.id) ? "finishes it, removing the old set that waits hidden beside it"
                                       : "puts back the old set that waits hidden beside it")});
    }
  }
  return findings;
}

std::optional<RunningSet> SetBeingRun(const platform::Dos& dos, const std::optional<SetReference>& run) {
  if (!run || run->form != SetForm::kStamped) return std::nullopt;
  const std::string mark = run->folder + "\\" + std::string(kRunningMark);
  const platform::FileFacts facts = platform::Examine(dos, mark);
  if (facts.kind != platform::FileFacts::Kind::kFile && facts.kind != platform::FileFacts::Kind::kDirectory &&
      facts.kind != platform::FileFacts::Kind::kOther)
    return std::nullopt;
  return RunningSet{run->folder, facts.modified, dos.Resolve(mark).host};
}

void RefuseRunningSet(const platform::Dos& dos, const platform::WriteTarget& batch) {
  if (SetBeingRun(dos, SetRunBy(dos, batch))) platform::RaiseError(platform::ErrorNumber::kFileAlreadyOpen);
}

std::string RunningSetMessage(const RunningSet& running) {
  const std::u8string mark = running.mark.u8string();
  return "DOS is running the set in " + running.folder + " that C:\\DUDU.BAT starts, since " +
         platform::LocalTimeText(running.since) +
         " (its mark RUNNING.NOW says so): it is not replaced while DOS may still be running it.\n"
         "Let C:\\DUDU finish. If DOS stopped part-way (the PC was reset, DOSBox was ended), C:\\DUDU goes "
         "on "
         "where it stopped, or remove " +
         std::string(mark.begin(), mark.end()) + " and run mirvadex again.\n";
}

std::string DrawSetId() {
  std::random_device device;
  const std::uint64_t high = device();
  return SetIdFrom(high << 32 | device());
}

}  // namespace mirvadex::batch
