#include "platform/dos/windows/windows_files.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/dos/windows/handle.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform::windows {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void RaiseLastError(DosOperation operation) {
  RaiseError(ErrorNumberFor(::GetLastError(), operation));
}

// FILETIME counts 100 ns from 1601; the epoch is 11644473600 s later. A
// time before 1678 or after 2261 (an unset one is 1601) is taken as the
// nearest that nanoseconds hold.
HostTime TimeOf(const FILETIME& utc) {
  constexpr std::int64_t kEpochTicks = 116'444'736'000'000'000;
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 100;
  const std::uint64_t ticks = (static_cast<std::uint64_t>(utc.dwHighDateTime) << 32) | utc.dwLowDateTime;
  const std::int64_t since_epoch =
      std::clamp(static_cast<std::int64_t>(ticks & 0x7FFF'FFFF'FFFF'FFFF) - kEpochTicks, -kLimit, kLimit);
  return HostTime(std::chrono::nanoseconds(since_epoch * 100));
}

EntryStatus StatusOfAttributes(DWORD attributes, DWORD size_high, DWORD size_low, const FILETIME& written,
                               DWORD reparse_tag) {
  EntryStatus status;
  const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                    (reparse_tag == IO_REPARSE_TAG_SYMLINK || reparse_tag == IO_REPARSE_TAG_MOUNT_POINT);
  if (link) {
    status.kind = EntryStatus::Kind::kLink;
  } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    status.kind = EntryStatus::Kind::kDirectory;
  } else if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) {
    status.kind = EntryStatus::Kind::kOther;
  }
  status.size = (static_cast<std::uintmax_t>(size_high) << 32) | size_low;
  status.modified = TimeOf(written);
  status.read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  return status;
}

Handle OpenForQuery(const fs::path& path, bool follow) {
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  return Handle(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              flags, nullptr));
}

class HostInputFile final : public BufferedInputFile {
 public:
  explicit HostInputFile(Handle handle) : handle_(std::move(handle)) {}

 private:
  std::size_t ReadBlock(std::span<char> buffer) override {
    DWORD got = 0;
    if (::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) == 0)
      RaiseLastError(DosOperation::kReadWrite);
    return got;
  }

  Handle handle_;
};

class HostOutputFile final : public OutputFile {
 public:
  HostOutputFile(fs::path target, fs::path temporary, HANDLE handle, dos::Durability durability,
                 std::optional<WriteFailure> failure, std::function<void()> before_replace)
      : target_(std::move(target)),
        temporary_(std::move(temporary)),
        handle_(handle),
        durability_(durability),
        failure_(failure),
        before_replace_(std::move(before_replace)) {}
  ~HostOutputFile() override { Abandon(); }
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;

  void Write(std::string_view bytes) override {
    if (!handle_.valid() || prepared_) RaiseError(ErrorNumber::kBadFileNameOrNumber);
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) Flush();
  }

  // The temporary stays open, unshared, until its Commit: no other run's
  // clean-up can delete it meanwhile.
  void Prepare() override {
    if (!handle_.valid()) RaiseError(ErrorNumber::kBadFileNameOrNumber);
    if (prepared_) return;
    try {
      Flush();
      if (durability_ == dos::Durability::kOnDisk && ::FlushFileBuffers(handle_.get()) == 0)
        RaiseLastError(DosOperation::kReadWrite);
    } catch (...) {
      Abandon();
      throw;
    }
    prepared_ = true;
  }

  void Commit() override {
    Prepare();
    try {
      if (before_replace_) before_replace_();
      if (!handle_.Close()) RaiseLastError(DosOperation::kReadWrite);
      Replace();
    } catch (...) {
      Abandon();
      throw;
    }
    temporary_.clear();
  }

 private:
  void Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      std::size_t size = std::min<std::size_t>(buffer_.size() - done, 1u << 30);
      if (failure_) {
        if (written_ >= failure_->after_bytes)
          RaiseError(ErrorNumberFor(DWORD{ERROR_DISK_FULL}, DosOperation::kReadWrite));
        size = std::min(size, failure_->after_bytes - written_);
      }
      DWORD wrote = 0;
      if (::WriteFile(handle_.get(), buffer_.data() + done, static_cast<DWORD>(size), &wrote, nullptr) == 0)
        RaiseLastError(DosOperation::kReadWrite);
      done += wrote;
      written_ += wrote;
    }
    buffer_.clear();
  }

  // An existing target keeps its attributes and security by ReplaceFileW; a
  // new one is the temporary renamed. Both reach the disk before Close()
  // returns.
  void Replace() {
    const DWORD attributes = ::GetFileAttributesW(target_.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (::ReplaceFileW(target_.c_str(), temporary_.c_str(), nullptr, REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr) != 0) {
        ::SetFileAttributesW(target_.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN));
        return;
      }
    }
    if (::MoveFileExW(temporary_.c_str(), target_.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) == 0)
      RaiseLastError(DosOperation::kCreate);
    ::SetFileAttributesW(target_.c_str(), FILE_ATTRIBUTE_NORMAL);
  }

  void Abandon() noexcept {
    handle_.Close();
    if (!temporary_.empty()) ::DeleteFileW(temporary_.c_str());
    temporary_.clear();
  }

  fs::path target_;
  fs::path temporary_;
  Handle handle_;
  dos::Durability durability_;
  std::optional<WriteFailure> failure_;
  std::function<void()> before_replace_;
  bool prepared_ = false;
  std::size_t written_ = 0;
  std::string buffer_;
};

std::atomic<unsigned> g_temporaries{0};

// A temporary's name: the prefix, the process and a count, "-" between.
// Other hidden names of this program (a set's journal, its old script put
// aside) are no temporaries.
bool TemporaryName(std::wstring_view name) {
  const std::wstring prefix = Widen(kTemporaryPrefix);
  if (!name.starts_with(prefix)) return false;
  const std::wstring_view rest = name.substr(prefix.size());
  const auto dash = rest.find(L'-');
  const auto digits = [](std::wstring_view part) {
    return !part.empty() &&
           std::all_of(part.begin(), part.end(), [](wchar_t c) { return c >= L'0' && c <= L'9'; });
  };
  return dash != std::wstring_view::npos && digits(rest.substr(0, dash)) && digits(rest.substr(dash + 1));
}

// Temporaries of runs that were killed before they finished. A writer holds
// its temporary open without sharing, so only those whose writer is gone
// can be deleted.
void RemoveLeftovers(const fs::path& dir) {
  WIN32_FIND_DATAW data{};
  const fs::path pattern = dir / (Widen(kTemporaryPrefix) + L"*");
  HANDLE find =
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 && TemporaryName(data.cFileName))
      ::DeleteFileW((dir / data.cFileName).c_str());
  } while (::FindNextFileW(find, &data) != 0);
  ::FindClose(find);
}

}  // namespace

std::wstring Widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int wide = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
  if (wide <= 0) RaiseError(ErrorNumber::kBadFileName);
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, out.data(), wide);
  return out;
}

std::string Narrow(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int narrow =
      ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  if (narrow <= 0) RaiseError(ErrorNumber::kBadFileName);
  std::string out(static_cast<std::size_t>(narrow), '\0');
  ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, utf16.data(), size, out.data(), narrow, nullptr,
                        nullptr);
  return out;
}

fs::path PathOf(std::string_view utf8) { return fs::path(Widen(utf8)); }

std::string Utf8Of(const fs::path& path) { return Narrow(path.native()); }

std::optional<EntryStatus> StatusOf(const fs::path& path, bool follow) {
  const Handle handle = OpenForQuery(path, follow);
  if (!handle.valid()) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle.get(), &info) == 0) return std::nullopt;
  DWORD tag = 0;
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    FILE_ATTRIBUTE_TAG_INFO tag_info{};
    if (::GetFileInformationByHandleEx(handle.get(), FileAttributeTagInfo, &tag_info, sizeof tag_info) != 0)
      tag = tag_info.ReparseTag;
  }
  if (follow) tag = 0;
  EntryStatus status = StatusOfAttributes(info.dwFileAttributes, info.nFileSizeHigh, info.nFileSizeLow,
                                          info.ftLastWriteTime, tag);
  if (status.kind == EntryStatus::Kind::kFile && ::GetFileType(handle.get()) != FILE_TYPE_DISK)
    status.kind = EntryStatus::Kind::kOther;
  return status;
}

std::optional<fs::path> FinalPath(const fs::path& path) {
  const Handle handle = OpenForQuery(path, true);
  if (!handle.valid()) return std::nullopt;
  return FinalPathOf(handle.get());
}

std::optional<fs::path> FinalPathOf(void* handle) {
  std::wstring out(MAX_PATH, L'\0');
  for (;;) {
    const DWORD got =
        ::GetFinalPathNameByHandleW(handle, out.data(), static_cast<DWORD>(out.size()), FILE_NAME_NORMALIZED);
    if (got == 0) return std::nullopt;
    if (got < out.size()) {
      out.resize(got);
      break;
    }
    out.resize(got);
  }
  // "\\?\C:\A" is "C:\A"; a path of another volume kind stays as it is.
  constexpr std::wstring_view kLocal = L"\\\\?\\";
  if (out.starts_with(kLocal) && out.size() > kLocal.size() + 1 && out[kLocal.size() + 1] == L':')
    out.erase(0, kLocal.size());
  return fs::path(out);
}

std::vector<DirectoryEntry> ListDirectory(const fs::path& dir, bool raise) {
  std::vector<DirectoryEntry> entries;
  WIN32_FIND_DATAW data{};
  const fs::path pattern = dir / L"*";
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch, nullptr,
                                   FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    if (raise && ::GetLastError() != ERROR_FILE_NOT_FOUND) RaiseLastError(DosOperation::kChangeDir);
    return entries;
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name == L"." || name == L"..") continue;
    std::string utf8;
    try {
      utf8 = Narrow(name);
    } catch (const RunTimeError&) {
      continue;  // not a name in Unicode at all: no DOS name either
    }
    entries.push_back(
        {std::move(utf8), StatusOfAttributes(data.dwFileAttributes, data.nFileSizeHigh, data.nFileSizeLow,
                                             data.ftLastWriteTime, data.dwReserved0)});
  } while (::FindNextFileW(find, &data) != 0);
  ::FindClose(find);
  return entries;
}

std::vector<DirectoryEntry> ListOpenDirectory(void* handle, const fs::path& path) {
  std::vector<DirectoryEntry> entries;
  std::vector<std::uint64_t> buffer(8 * 1024);  // 64 KiB a call, aligned for the records
  const auto bytes = static_cast<DWORD>(buffer.size() * sizeof buffer[0]);
  FILE_INFO_BY_HANDLE_CLASS kind = FileIdBothDirectoryRestartInfo;  // from the first, also when read before
  for (;;) {
    if (::GetFileInformationByHandleEx(handle, kind, buffer.data(), bytes) == 0) {
      const DWORD error = ::GetLastError();
      if (error == ERROR_NO_MORE_FILES) break;
      const bool unsupported =
          error == ERROR_INVALID_PARAMETER || error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_FUNCTION;
      if (unsupported && kind == FileIdBothDirectoryRestartInfo) return ListDirectory(path, true);
      RaiseError(ErrorNumberFor(error, DosOperation::kChangeDir));
    }
    kind = FileIdBothDirectoryInfo;
    const auto* at = reinterpret_cast<const unsigned char*>(buffer.data());
    for (;;) {
      const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(at);
      const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(WCHAR));
      if (name != L"." && name != L"..") {
        try {
          std::string utf8 = Narrow(name);
          const FILETIME written{info->LastWriteTime.LowPart,
                                 static_cast<DWORD>(info->LastWriteTime.HighPart)};
          // A reparse point's tag stands where the extended attributes' size would.
          const DWORD tag = (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 ? info->EaSize : 0;
          entries.push_back({std::move(utf8), StatusOfAttributes(info->FileAttributes,
                                                                 static_cast<DWORD>(info->EndOfFile.HighPart),
                                                                 info->EndOfFile.LowPart, written, tag)});
        } catch (const RunTimeError&) {
          // not a name in Unicode at all: no DOS name either
        }
      }
      if (info->NextEntryOffset == 0) break;
      at += info->NextEntryOffset;
    }
  }
  return entries;
}

std::optional<std::string> SpellingIn(const fs::path& dir, std::string_view name) {
  WIN32_FIND_DATAW data{};
  HANDLE find = ::FindFirstFileExW((dir / PathOf(name)).c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, 0);
  if (find == INVALID_HANDLE_VALUE) return std::nullopt;
  ::FindClose(find);
  try {
    return Narrow(data.cFileName);
  } catch (const RunTimeError&) {
    return std::nullopt;  // no name in Unicode at all
  }
}

std::uintmax_t BytesFree(const fs::path& dir) {
  ULARGE_INTEGER available{};
  if (::GetDiskFreeSpaceExW(dir.c_str(), &available, nullptr, nullptr) == 0) return 0;
  return available.QuadPart;
}

HostFault FaultOfWindowsError(unsigned long win_error) {
  switch (win_error) {
    case ERROR_FILE_NOT_FOUND:
      return HostFault::kNoFile;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
    case ERROR_CANT_RESOLVE_FILENAME:
      return HostFault::kNoDirectory;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return HostFault::kRefused;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return HostFault::kNoRoom;
    case ERROR_FILE_TOO_LARGE:
      return HostFault::kTooLarge;
    case ERROR_TOO_MANY_OPEN_FILES:
      return HostFault::kTooManyOpen;
    case ERROR_CRC:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_IO_DEVICE:
      return HostFault::kDeviceFailed;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
      return HostFault::kBadName;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return HostFault::kExists;
    case ERROR_NOT_READY:
      return HostFault::kNotReady;
    default:
      return HostFault::kOther;
  }
}

}  // namespace mirvadex::platform::windows

namespace mirvadex::platform {

// std::filesystem reports a failed Windows call by its own error, and a
// failed C library call by errno.
HostFault FaultOf(const std::error_code& error) {
  if (error.category() == std::system_category())
    return windows::FaultOfWindowsError(static_cast<DWORD>(error.value()));
  using std::errc;
  const auto is = [&](errc condition) { return error == condition; };
  if (is(errc::no_such_file_or_directory)) return HostFault::kNoFile;
  if (is(errc::not_a_directory) || is(errc::too_many_symbolic_link_levels)) return HostFault::kNoDirectory;
  if (is(errc::permission_denied) || is(errc::operation_not_permitted) || is(errc::read_only_file_system))
    return HostFault::kRefused;
  if (is(errc::no_space_on_device)) return HostFault::kNoRoom;
  if (is(errc::file_too_large)) return HostFault::kTooLarge;
  if (is(errc::too_many_files_open) || is(errc::too_many_files_open_in_system))
    return HostFault::kTooManyOpen;
  if (is(errc::io_error)) return HostFault::kDeviceFailed;
  if (is(errc::filename_too_long)) return HostFault::kBadName;
  if (is(errc::is_a_directory)) return HostFault::kIsDirectory;
  if (is(errc::file_exists)) return HostFault::kExists;
  return HostFault::kOther;
}

}  // namespace mirvadex::platform

namespace mirvadex::platform::windows {

std::vector<char> LogicalDrives() {
  std::vector<char> drives;
  const DWORD mask = ::GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (1u << i)) != 0) drives.push_back(static_cast<char>('A' + i));
  }
  return drives;
}

std::optional<IdentifiedEntry> Identify(const fs::path& path, bool follow) {
  const Handle handle = OpenForQuery(path, follow);
  if (!handle.valid()) return std::nullopt;
  return IdentifyOpen(handle.get());
}

std::optional<IdentifiedEntry> IdentifyOpen(void* handle) {
  BY_HANDLE_FILE_INFORMATION info{};
  if (::GetFileInformationByHandle(handle, &info) == 0) return std::nullopt;
  IdentifiedEntry entry;
  entry.identity = {info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  entry.regular = (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0 &&
                  ::GetFileType(handle) == FILE_TYPE_DISK;
  entry.read_only = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  return entry;
}

std::unique_ptr<InputFile> OpenHostFile(const fs::path& host, std::optional<FileIdentity> expected) {
  // A link put in its place is opened as the link, and refused.
  Handle handle(::CreateFileW(host.c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!handle.valid()) RaiseLastError(DosOperation::kOpenRead);
  const auto entry = IdentifyOpen(handle.get());
  if (!entry || !entry->regular) RaiseError(ErrorNumber::kPathFileAccessError);
  if (expected && entry->identity != *expected) RaiseError(ErrorNumber::kPathFileAccessError);
  return std::make_unique<HostInputFile>(std::move(handle));
}

std::unique_ptr<OutputFile> CreateHostFile(const fs::path& target, dos::Durability durability,
                                           std::optional<WriteFailure> failure,
                                           std::function<void()> before_replace) {
  const DWORD through = durability == dos::Durability::kOnDisk ? FILE_FLAG_WRITE_THROUGH : 0;
  RemoveLeftovers(target.parent_path());
  for (int attempt = 0;; ++attempt) {
    const std::wstring name = Widen(std::string(kTemporaryPrefix) + std::to_string(::GetCurrentProcessId()) +
                                    "-" + std::to_string(g_temporaries++));
    const fs::path temporary = target.parent_path() / name;
    HANDLE handle = ::CreateFileW(temporary.c_str(), GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                  FILE_ATTRIBUTE_HIDDEN | through, nullptr);
    if (handle != INVALID_HANDLE_VALUE)
      return std::make_unique<HostOutputFile>(target, temporary, handle, durability, failure,
                                              std::move(before_replace));
    if (::GetLastError() != ERROR_FILE_EXISTS || attempt > 100) RaiseLastError(DosOperation::kCreate);
  }
}

void DeleteHostFile(const fs::path& host) {
  if (::DeleteFileW(host.c_str()) == 0) RaiseLastError(DosOperation::kDelete);
}

void WriteNewHostFile(const fs::path& file, std::string_view bytes) {
  Handle handle(
      ::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!handle.valid()) RaiseLastError(DosOperation::kCreate);
  while (!bytes.empty()) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), kBufferSize));
    DWORD wrote = 0;
    if (::WriteFile(handle.get(), bytes.data(), chunk, &wrote, nullptr) == 0)
      RaiseLastError(DosOperation::kReadWrite);
    bytes.remove_prefix(wrote);
  }
  if (!handle.Close()) RaiseLastError(DosOperation::kReadWrite);
}

// std::filesystem reports every failed rename of Windows but a refusal as an
// I/O error; Windows' own error tells which it was.
void RenameHostEntry(const fs::path& from, const fs::path& to) {
  if (::MoveFileExW(from.c_str(), to.c_str(), 0) == 0) RaiseLastError(DosOperation::kCreate);
}

}  // namespace mirvadex::platform::windows
