#include "platform/dos/set_swap.h"

#include <utility>

#include "platform/dos/dos.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace fs = std::filesystem;
using enum ErrorNumber;

namespace dos {

namespace {

constexpr std::string_view kNewPrefix = ".mirvadex-new-";
constexpr std::string_view kOldPrefix = ".mirvadex-old-";
constexpr std::string_view kJournalPrefix = ".mirvadex-swap-";
constexpr std::string_view kJournalSignature = "mirvadex set swap";
// A journal is a few short lines; anything longer is none of ours.
constexpr std::size_t kLongestJournal = 4096;

// What the journal tells: the set being put in place, whether an old folder
// and an old script were there, and where the script is, relative to the
// journal's directory.
struct Journal {
  std::string id;
  bool had_folder = false;
  bool had_script = false;
  std::string script_dir;  // generic form, "." beside the folder
  std::string script_name;
};

constexpr std::string_view kKeys[] = {"id", "folder", "script", "at", "name"};

std::string JournalText(const Journal& journal) {
  const std::string values[] = {journal.id, journal.had_folder ? "1" : "0", journal.had_script ? "1" : "0",
                                journal.script_dir, journal.script_name};
  std::string text = std::string(kJournalSignature) + "\n";
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    if (values[i].find('\n') != std::string::npos) RaiseError(kBadFileName);
    text.append(kKeys[i]).append(" ").append(values[i]).append("\n");
  }
  return text;
}

std::optional<Journal> ParseJournal(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    lines.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  if (lines.size() != std::size(kKeys) + 1 || lines[0] != kJournalSignature) return std::nullopt;
  std::string values[std::size(kKeys)];
  for (std::size_t i = 0; i < std::size(kKeys); ++i) {
    const std::string_view line = lines[i + 1];
    if (!line.starts_with(kKeys[i]) || line.substr(kKeys[i].size(), 1) != " ") return std::nullopt;
    values[i] = line.substr(kKeys[i].size() + 1);
  }
  const auto flag = [](const std::string& value) -> std::optional<bool> {
    if (value == "1") return true;
    if (value == "0") return false;
    return std::nullopt;
  };
  const auto folder = flag(values[1]);
  const auto script = flag(values[2]);
  if (values[0].empty() || !folder || !script || values[4].empty()) return std::nullopt;
  return Journal{values[0], *folder, *script, values[3], values[4]};
}

std::optional<Journal> ReadJournal(const HostFiles& host, const fs::path& path) {
  const auto status = host.StatusOf(path, false);
  if (!status || status->kind != EntryStatus::Kind::kFile || status->size > kLongestJournal)
    return std::nullopt;
  std::string text;
  try {
    const auto file = host.OpenForReading(path);
    for (int byte = file->Get(); byte >= 0 && text.size() <= kLongestJournal; byte = file->Get())
      text.push_back(static_cast<char>(byte));
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
  return ParseJournal(text);
}

// Written whole or not at all, and on the disk before anything is renamed.
void WriteJournal(const HostFiles& host, const fs::path& path, const Journal& journal) {
  const auto file = host.Place(path)->Replace(Durability::kOnDisk);
  file->Write(JournalText(journal));
  file->Close();
}

bool Exists(const HostFiles& host, const fs::path& path) { return host.StatusOf(path, false).has_value(); }

bool IsDirectory(const HostFiles& host, const fs::path& path) {
  const auto status = host.StatusOf(path, false);
  return status && status->kind == EntryStatus::Kind::kDirectory;
}

// `file` with `prefix` before its name, in its directory.
fs::path Prefixed(std::string_view prefix, const fs::path& file) {
  fs::path name = Utf8Path(prefix);
  name += file.filename();
  return file.parent_path() / name;
}

fs::path AsideOf(const fs::path& file) { return Prefixed(kOldPrefix, file); }

fs::path ScriptOf(const fs::path& folder, const Journal& journal) {
  return folder.parent_path() / Utf8Path(journal.script_dir) / Utf8Path(journal.script_name);
}

// Step 7, and the end of a replacement whose new set stands: what waited
// aside goes, then the journal.
void Finish(const HostFiles& host, const SwapPaths& at, const Journal& journal) {
  const fs::path dir = at.folder.parent_path();
  if (IsDirectory(host, at.aside)) host.RemoveDirectory(at.aside);
  const fs::path script_aside = AsideOf(ScriptOf(at.folder, journal));
  if (Exists(host, script_aside)) host.Delete(script_aside, script_aside);
  if (IsDirectory(host, at.fresh)) host.RemoveDirectory(at.fresh);
  host.SyncDirectory(dir);
  host.Delete(at.journal, at.journal);
  host.SyncDirectory(dir);
}

// The old folder and script back in their places, the new ones gone, then
// the journal. Only the new set is removed from the folder's place.
void Undo(const HostFiles& host, const SwapPaths& at, const Journal& journal, const SetRules& rules) {
  const fs::path dir = at.folder.parent_path();
  const bool aside = IsDirectory(host, at.aside);
  const bool new_in_place =
      IsDirectory(host, at.folder) && rules.is_set(FolderView(host, at.folder), journal.id);
  if (aside && Exists(host, at.folder) && !new_in_place) RaiseError(kFileAlreadyExists);
  const fs::path script = ScriptOf(at.folder, journal);
  const fs::path script_aside = AsideOf(script);
  const bool script_waits = Exists(host, script_aside);
  if (new_in_place) host.RemoveDirectory(at.folder);
  if (aside) host.Rename(at.aside, at.folder);
  if (IsDirectory(host, at.fresh)) host.RemoveDirectory(at.fresh);
  // The script there is the new one once the old one went aside, or where
  // there was none.
  if (Exists(host, script) && (script_waits || !journal.had_script)) host.Delete(script, script);
  if (script_waits) host.Rename(script_aside, script);
  host.SyncDirectory(dir);
  if (script.parent_path() != dir) host.SyncDirectory(script.parent_path());
  host.Delete(at.journal, at.journal);
  host.SyncDirectory(dir);
}

std::optional<std::string> After(std::string_view prefix, std::string_view name) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  return std::string(name.substr(prefix.size()));
}

}  // namespace

SwapPaths::SwapPaths(const fs::path& dir)
    : folder(dir),
      fresh(Prefixed(kNewPrefix, dir)),
      aside(Prefixed(kOldPrefix, dir)),
      journal(Prefixed(kJournalPrefix, dir)) {}

std::optional<std::string> JournalOf(std::string_view name) { return After(kJournalPrefix, name); }
std::optional<std::string> NewFolderOf(std::string_view name) { return After(kNewPrefix, name); }

std::optional<std::string> JournalId(const HostFiles& host, const fs::path& path) {
  const auto journal = ReadJournal(host, path);
  if (!journal) return std::nullopt;
  return journal->id;
}

void Recover(const HostFiles& host, const fs::path& folder, const SetRules& rules) {
  const SwapPaths at(folder);
  const auto journal = ReadJournal(host, at.journal);
  if (!journal) return;  // none, or not this program's: nothing of it is touched
  if (rules.current(journal->id)) {
    Finish(host, at, *journal);
  } else {
    Undo(host, at, *journal, rules);
  }
}

}  // namespace dos

FolderView::FolderView(const HostFiles& host, fs::path dir)
    : host_(host), dir_(std::move(dir)), names_(host.Names(dir_)) {}

bool FolderView::IsFile(std::string_view name) const {
  const auto status = host_.StatusOf(dir_ / Utf8Path(name), false);
  return status && status->kind == EntryStatus::Kind::kFile;
}

std::string FolderView::Head(std::string_view name, std::size_t count) const {
  if (!IsFile(name)) return {};
  std::string head;
  try {
    const auto file = host_.OpenForReading(dir_ / Utf8Path(name));
    for (int byte = 0; head.size() < count && (byte = file->Get()) >= 0;)
      head.push_back(static_cast<char>(byte));
  } catch (const RunTimeError&) {
    return {};
  }
  return head;
}

SetSwap::SetSwap(const HostFiles& host, fs::path folder, bool had_folder, const WriteTarget& script,
                 std::string id, SetRules rules)
    : host_(host),
      folder_(std::move(folder)),
      had_folder_(had_folder),
      script_(script),
      id_(std::move(id)),
      rules_(std::move(rules)) {}

SetSwap::~SetSwap() {
  if (placed_) return;
  try {
    host_.RemoveDirectory(dos::SwapPaths(folder_).fresh);
  } catch (const RunTimeError&) {
    // No journal names it: the next run's recovery removes it.
  }
}

void SetSwap::Add(std::string_view name, std::string_view bytes) {
  if (placed_) RaiseError(kBadFileNameOrNumber);
  host_.WriteNewFile(dos::SwapPaths(folder_).fresh / Utf8Path(name), bytes);
}

bool SetSwap::Holds(const WriteTarget& file) const {
  const FileIdentity& dir = file.place().facts().directory;
  return host_.IdentityOf(folder_) == dir || host_.IdentityOf(dos::SwapPaths(folder_).fresh) == dir;
}

void SetSwap::PutInPlace(OutputFile& script, OutputFile& batch) {
  if (placed_) RaiseError(kBadFileNameOrNumber);
  const dos::SwapPaths at(folder_);
  const fs::path dir = folder_.parent_path();
  const FilePlace::Facts& s = script_.place().facts();
  // An undo would take a script that an earlier replacement left aside for
  // this one's, and put it in place of the script there now.
  if (dos::Exists(host_, dos::AsideOf(s.directory_path / Utf8Path(s.name)))) RaiseError(kFileAlreadyExists);
  host_.SyncContents(at.fresh);
  script.Prepare();
  batch.Prepare();
  const dos::Journal journal{id_, had_folder_, s.file.has_value(),
                             s.directory_path.lexically_relative(dir).generic_string(), s.name};
  dos::WriteJournal(host_, at.journal, journal);
  // From here on the journal tells a later run what to put right.
  placed_ = true;
  try {
    if (had_folder_) {
      host_.Rename(at.folder, at.aside);
      host_.SyncDirectory(dir);
    }
    host_.Rename(at.fresh, at.folder);
    host_.SyncDirectory(dir);
    if (journal.had_script) {
      script_.place().RenameTo(std::string(dos::kOldPrefix).append(s.name));
      host_.SyncDirectory(s.directory_path);
    }
    script.Commit();
    batch.Commit();
  } catch (const RunTimeError&) {
    try {
      dos::Undo(host_, at, journal, rules_);
    } catch (const RunTimeError&) {
      // The journal stays: the next run puts right what this could not.
    }
    throw;
  }
  try {
    dos::Finish(host_, at, journal);
  } catch (const RunTimeError&) {
    // The new set stands; the next run removes what waited aside.
  }
}

}  // namespace mirvadex::platform
