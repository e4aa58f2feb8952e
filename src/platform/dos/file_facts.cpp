#include "platform/dos/file_facts.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "platform/dos/dos_names.h"
#include "platform/dos/host_files.h"
#include "platform/dos/paths.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform {

namespace {

FileFacts::Kind WhyNotFound(const Dos& dos, std::string_view path, ErrorNumber number) {
  if (number == ErrorNumber::kBadFileName) return FileFacts::Kind::kBadName;
  const std::string root = std::string(1, dos::DriveOf(path, dos.current_drive())) + ":\\";
  if (std::holds_alternative<ErrorNumber>(dos.Lookup(root))) return FileFacts::Kind::kNoDrive;
  return FileFacts::Kind::kNoDirectory;
}

FileFacts::Kind KindOf(dos::EntryKind kind) {
  switch (kind) {
    case dos::EntryKind::kFile:
      return FileFacts::Kind::kFile;
    case dos::EntryKind::kDirectory:
      return FileFacts::Kind::kDirectory;
    case dos::EntryKind::kOther:
      return FileFacts::Kind::kOther;
    case dos::EntryKind::kMissing:
    case dos::EntryKind::kOutside:  // a link out of the drive leads to nothing DOS has
    case dos::EntryKind::kLoop:
      break;
  }
  return FileFacts::Kind::kMissing;
}

// Opened as DOS opens it, without waiting: a fifo put in the file's place
// since it was looked at is refused, not waited on.
void ReadHead(const Dos& dos, std::string_view path, std::size_t head_bytes, FileFacts& facts) {
  try {
    const auto file = dos.OpenForReading(path);
    facts.readable = true;
    for (int byte = 0; facts.head.size() < head_bytes && (byte = file->Get()) >= 0;)
      facts.head.push_back(static_cast<char>(byte));
  } catch (const RunTimeError&) {
  }
}

}  // namespace

FileFacts Examine(const Dos& dos, std::string_view path, std::size_t head_bytes) {
  FileFacts facts;
  const auto lookup = path.empty() ? Outcome<dos::Found>(ErrorNumber::kBadFileName) : dos.Lookup(path);
  if (const auto* failure = std::get_if<ErrorNumber>(&lookup)) {
    facts.kind = WhyNotFound(dos, path, *failure);
    return facts;
  }
  const dos::Found& found = std::get<dos::Found>(lookup);
  const HostFiles& host = dos.host();
  const auto entry = host.StatusOf(found.host, false);
  facts.link = entry && entry->kind == EntryStatus::Kind::kLink;
  facts.kind = KindOf(found.kind);
  if (facts.kind != FileFacts::Kind::kFile) return facts;
  const auto status = host.StatusOf(found.real, true);
  if (!status) {
    facts.kind = FileFacts::Kind::kMissing;  // gone since it was found
    return facts;
  }
  facts.read_only = host.WriteRefused(found.real);
  facts.modified = std::chrono::file_clock::from_sys(status->modified);
  ReadHead(dos, path, head_bytes, facts);
  return facts;
}

std::string LocalTimeText(std::filesystem::file_time_type time) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          std::filesystem::file_time_type::clock::to_sys(time)));
  // The check runs on one thread: localtime's shared result is safe here.
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return "(an unknown time)";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  return text;
}

namespace {

// The entries of the directory at `path`; nothing where none is, or it
// cannot be read.
std::optional<std::vector<HostFiles::NamedEntry>> EntriesOf(const Dos& dos, std::string_view path) {
  const auto lookup = dos.Lookup(path);
  const auto* found = std::get_if<dos::Found>(&lookup);
  if (found == nullptr || found->kind != dos::EntryKind::kDirectory) return std::nullopt;
  return dos.host().ReadEntries(found->real);
}

}  // namespace

bool MayHoldDirectories(const Dos& dos, std::string_view path) {
  const auto entries = EntriesOf(dos, path);
  if (!entries) return true;  // Examine tells
  return std::ranges::any_of(*entries,
                             [](const HostFiles::NamedEntry& entry) { return entry.may_be_directory; });
}

std::optional<std::vector<std::string>> NamesIn(const Dos& dos, std::string_view path) {
  auto entries = EntriesOf(dos, path);
  if (!entries) return std::nullopt;
  std::vector<std::string> names;
  names.reserve(entries->size());
  for (auto& entry : *entries) names.push_back(std::move(entry.name));
  return names;
}

}  // namespace mirvadex::platform
