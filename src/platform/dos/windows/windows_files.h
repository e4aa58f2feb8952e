// The Windows side of the DOS file services: UTF-8 names as the console's
// UTF-16, what an entry is, a directory's entries in one pass of
// FindFirstFileW, the free space, the DOS error number of a Windows error,
// and files read, and replaced whole through a temporary file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform::windows {

// For tests: makes writes fail as a full disk once `after_bytes` bytes of a
// file have gone out.
struct WriteFailure {
  std::size_t after_bytes = 0;
};

// Explicit conversions: std::filesystem would take a narrow string in the
// ANSI code page, which loses every name outside it. Invalid input raises
// bad file name (64).
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);
// A path from UTF-8 text, and a path's UTF-8 text.
std::filesystem::path PathOf(std::string_view utf8);
std::string Utf8Of(const std::filesystem::path& path);

// Nothing when there is no such entry. A symbolic link or junction is kLink
// unless `follow` asks for what it leads to.
std::optional<EntryStatus> StatusOf(const std::filesystem::path& path, bool follow);
// Where a link leads, links followed; nothing when it leads nowhere.
std::optional<std::filesystem::path> FinalPath(const std::filesystem::path& path);

struct DirectoryEntry {
  std::string name;    // UTF-8, as the host spells it
  EntryStatus status;  // of the entry itself: a link is kLink
};
// Every entry but "." and "..", in the order the file system gives them. A
// directory that cannot be read has none, or raises its error (as a
// directory change's) when `raise` says so.
std::vector<DirectoryEntry> ListDirectory(const std::filesystem::path& dir, bool raise = false);
// The same of the directory open on `handle` (a HANDLE with
// FILE_LIST_DIRECTORY access), read through the handle, never its path;
// raises its error as a directory change's. Only a file system that cannot
// list a directory by its handle has `path` listed instead.
std::vector<DirectoryEntry> ListOpenDirectory(void* handle, const std::filesystem::path& path);
// Where what `handle` has open is, links followed; nothing when unknown.
std::optional<std::filesystem::path> FinalPathOf(void* handle);

// The name of the entry that `name` finds in `dir`, in any case, as the file
// system spells it; nothing where none is.
std::optional<std::string> SpellingIn(const std::filesystem::path& dir, std::string_view name);

std::uintmax_t BytesFree(const std::filesystem::path& dir);

// The fault of a failed Windows call's error (GetLastError()), and its DOS
// number for the kind of operation (host_errors.h).
HostFault FaultOfWindowsError(unsigned long win_error);
inline ErrorNumber ErrorNumberFor(unsigned long win_error, DosOperation operation) {
  return DosErrorFor(FaultOfWindowsError(win_error), operation);
}

// The existing drive letters ("C:\" and so on), upper case.
std::vector<char> LogicalDrives();

// What GetFileInformationByHandle tells of an entry: which file it is,
// whether it is a regular file (no directory, link or device), and whether
// it is read-only.
struct IdentifiedEntry {
  FileIdentity identity;
  bool regular = false;
  bool read_only = false;
};
// Of the entry at `path`, a link itself unless `follow`; nothing when there
// is none.
std::optional<IdentifiedEntry> Identify(const std::filesystem::path& path, bool follow);
// Of an open handle (a HANDLE).
std::optional<IdentifiedEntry> IdentifyOpen(void* handle);

// A regular file for reading, never through a link: 75 for anything else,
// and for another file than `expected`, when that is given.
std::unique_ptr<InputFile> OpenHostFile(const std::filesystem::path& host,
                                        std::optional<FileIdentity> expected = std::nullopt);
// The new content goes to a hidden temporary file beside `target`, written
// through to the disk by Prepare(); Commit() calls `before_replace`, which
// raises to refuse, and moves the temporary over the target (ReplaceFileW,
// which keeps an existing target's attributes, or MoveFileExW for a new
// one). A scratch file is not flushed to the disk before it is moved.
std::unique_ptr<OutputFile> CreateHostFile(const std::filesystem::path& target, dos::Durability durability,
                                           std::optional<WriteFailure> failure = std::nullopt,
                                           std::function<void()> before_replace = {});
void DeleteHostFile(const std::filesystem::path& host);
// A file that does not exist yet, written whole (58 when something is there).
void WriteNewHostFile(const std::filesystem::path& file, std::string_view bytes);
// Renames an entry to a name where nothing is (58 when something is).
void RenameHostEntry(const std::filesystem::path& from, const std::filesystem::path& to);

// A temporary file's name is not a DOS name, so no listing shows one.
inline constexpr std::string_view kTemporaryPrefix = ".mirvadex-";

}  // namespace mirvadex::platform::windows
