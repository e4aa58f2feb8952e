#include "platform/dos/file_facts.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "platform/run_time_error.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace mirvadex::platform {

namespace {

namespace fs = std::filesystem;

FileFacts::Kind WhyNotFound(const Dos& dos, std::string_view path, ErrorNumber number) {
  if (number == ErrorNumber::kBadFileName) return FileFacts::Kind::kBadName;
  if (number == ErrorNumber::kFileNotFound) return FileFacts::Kind::kMissing;  // a link out of the drive
  const char drive = path.size() >= 2 && path[1] == ':' ? path[0] : dos.current_drive();
  try {
    dos.Resolve(std::string(1, drive) + ":\\");
  } catch (const RunTimeError&) {
    return FileFacts::Kind::kNoDrive;
  }
  return FileFacts::Kind::kNoDirectory;
}

bool ReadOnly([[maybe_unused]] const fs::path& host, fs::perms perms) {
  if ((perms & fs::perms::owner_write) == fs::perms::none) return true;
#ifndef _WIN32
  // A read-only mount, or a file of another user.
  if (::access(host.c_str(), W_OK) != 0) return true;
#endif
  return false;
}

void ExamineHost(const fs::path& host, FileFacts& facts) {
  std::error_code ec;
  facts.link = fs::is_symlink(fs::symlink_status(host, ec));
  const fs::file_status status = fs::status(host, ec);
  if (ec) return;
  if (fs::is_directory(status)) {
    facts.kind = FileFacts::Kind::kDirectory;
    return;
  }
  if (!fs::is_regular_file(status)) {
    facts.kind = FileFacts::Kind::kOther;
    return;
  }
  facts.kind = FileFacts::Kind::kFile;
  facts.read_only = ReadOnly(host, status.permissions());
  facts.modified = fs::last_write_time(host, ec);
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
  Dos::Resolved resolved;
  try {
    if (path.empty()) RaiseError(ErrorNumber::kBadFileName);
    resolved = dos.Resolve(path);
  } catch (const RunTimeError& error) {
    facts.kind = WhyNotFound(dos, path, error.number());
    return facts;
  }
  ExamineHost(resolved.host, facts);
  if (facts.kind == FileFacts::Kind::kFile) ReadHead(dos, path, head_bytes, facts);
  return facts;
}

std::string LocalTimeText(fs::file_time_type time) {
  const std::time_t seconds =
      std::chrono::system_clock::to_time_t(std::chrono::time_point_cast<std::chrono::system_clock::duration>(
          fs::file_time_type::clock::to_sys(time)));
  // The check runs on one thread: localtime's shared result is safe here.
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) return "(an unknown time)";
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", local);
  return text;
}

bool MayHoldDirectories(const Dos& dos, std::string_view path) {
  Dos::Resolved resolved;
  try {
    resolved = dos.Resolve(path);
  } catch (const RunTimeError&) {
    return true;  // Examine tells
  }
  std::error_code ec;
  for (fs::directory_iterator it(resolved.host, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_directory(ec) || ec) return true;
  }
  return static_cast<bool>(ec);
}

std::optional<std::vector<std::string>> NamesIn(const Dos& dos, std::string_view path) {
  Dos::Resolved resolved;
  try {
    resolved = dos.Resolve(path);
  } catch (const RunTimeError&) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(resolved.host, ec), end; !ec && it != end; it.increment(ec)) {
    const std::u8string name = it->path().filename().u8string();
    names.emplace_back(name.begin(), name.end());
  }
  if (ec) return std::nullopt;
  return names;
}

}  // namespace mirvadex::platform
