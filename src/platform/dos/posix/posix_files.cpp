#include "platform/dos/posix/posix_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/dos/paths.h"
#include "platform/dos/posix/descriptor.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::platform {

namespace dos {

void RaiseHostError(int host_errno, DosOperation operation) {
  RaiseError(ErrorNumberFor(host_errno, operation));
}

namespace {

class HostInputFile final : public BufferedInputFile {
 public:
  explicit HostInputFile(Descriptor fd) : fd_(std::move(fd)) {
    struct stat st {};
    if (::fstat(fd_.get(), &st) == 0 && st.st_size > 0) size_ = static_cast<std::uintmax_t>(st.st_size);
  }

  std::uintmax_t SizeHint() const override { return size_; }

 private:
  std::size_t ReadBlock(std::span<char> buffer) override {
    ssize_t got = 0;
    do {
      got = ::read(fd_.get(), buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) RaiseHostError(errno, DosOperation::kReadWrite);
    return static_cast<std::size_t>(got);
  }

  Descriptor fd_;
  std::uintmax_t size_ = 0;
};

EntryStatus StatusFrom(const struct stat& st) {
  EntryStatus status;
  status.kind = S_ISREG(st.st_mode)   ? EntryStatus::Kind::kFile
                : S_ISDIR(st.st_mode) ? EntryStatus::Kind::kDirectory
                : S_ISLNK(st.st_mode) ? EntryStatus::Kind::kLink
                                      : EntryStatus::Kind::kOther;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = ModifiedOf(st);
  status.read_only = ReadOnly(st);
  return status;
}

// The lock is the open root itself.
class HeldRoot final : public DriveLock::Held {
 public:
  explicit HeldRoot(int fd) : fd_(fd) {}

 private:
  Descriptor fd_;
};

DriveLock Held(int fd) { return DriveLock(std::make_unique<HeldRoot>(fd)); }

}  // namespace

std::unique_ptr<InputFile> ReadingFile(Descriptor fd) {
  return std::make_unique<HostInputFile>(std::move(fd));
}

// File systems that cannot flush a directory (FAT through FUSE, a read-only
// mount) say so; they keep what they keep.
void SyncOpenDirectory(int dir) {
  if (::fsync(dir) != 0 && errno != EINVAL && errno != EROFS && errno != ENOSYS)
    RaiseHostError(errno, DosOperation::kReadWrite);
}

}  // namespace dos

namespace fs = std::filesystem;
using dos::Descriptor;

std::unique_ptr<HostFiles> MakeHostFiles() { return std::make_unique<PosixHostFiles>(); }

std::vector<std::pair<char, fs::path>> HostDrives(const fs::path& start_dir) { return {{'C', start_dir}}; }

std::string_view HostDrivesHelp() { return " (drive C: the current\ndirectory)"; }

std::string_view HostDriveOrigin() { return "the current directory"; }

std::string NoDriveText(char drive) {
  return std::string("no drive ") + drive + ": MIRVADEX_DRIVE_" + drive + " is not set";
}

std::optional<fs::path> EnvironmentPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return fs::path(value);
}

std::optional<EntryStatus> PosixHostFiles::StatusOf(const fs::path& path, bool follow) const {
  struct stat st {};
  if ((follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) return std::nullopt;
  return dos::StatusFrom(st);
}

Outcome<fs::path> PosixHostFiles::RealPath(const fs::path& path) const {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return errno == ELOOP ? ErrorNumber::kPathNotFound : ErrorNumber::kFileNotFound;
  }
  return fs::path(resolved);
}

bool PosixHostFiles::Inside(const fs::path& real, const fs::path& root) const {
  const std::string& path = real.native();
  const std::string& prefix = root.native();
  if (path.compare(0, prefix.size(), prefix) != 0) return false;
  return path.size() == prefix.size() || path[prefix.size()] == '/' || prefix == "/";
}

bool PosixHostFiles::SameFile(const fs::path& a, const fs::path& b) const {
  const auto first = IdentityOf(a);
  const auto second = IdentityOf(b);
  if (!first || !second) return EqualIgnoringCase(a.native(), b.native());
  return *first == *second;
}

std::vector<std::string> PosixHostFiles::Names(const fs::path& dir) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

std::optional<std::string> PosixHostFiles::SpellingIn(const fs::path& dir, std::string_view name) const {
  struct stat st {};
  if (::lstat((dir / std::string(name)).c_str(), &st) != 0) return std::nullopt;
  return std::string(name);
}

// The entry's type from the directory read; only a link is stat'ed.
std::optional<std::vector<HostFiles::NamedEntry>> PosixHostFiles::ReadEntries(const fs::path& dir) const {
  std::vector<NamedEntry> entries;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind_ec;
    const bool directory = it->is_directory(kind_ec);
    entries.push_back({it->path().filename().string(), directory || static_cast<bool>(kind_ec)});
  }
  if (ec) return std::nullopt;
  return entries;
}

std::uintmax_t PosixHostFiles::BytesFree(const fs::path& dir) const {
  struct statvfs fs_stat {};
  if (::statvfs(dir.c_str(), &fs_stat) != 0) return 0;
  return static_cast<std::uintmax_t>(fs_stat.f_bavail) * fs_stat.f_frsize;
}

void PosixHostFiles::CheckEnter(const fs::path& dir) const {
  if (::access(dir.c_str(), X_OK) != 0) dos::RaiseHostError(errno, DosOperation::kChangeDir);
}

bool PosixHostFiles::WriteRefused(const fs::path& file) const {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && dos::WriteRefused(AT_FDCWD, file.c_str(), st);
}

std::unique_ptr<InputFile> PosixHostFiles::OpenForReading(const fs::path& file) const {
  // A fifo put in the file's place would block an open until a writer came.
  Descriptor fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd.valid()) dos::RaiseHostError(errno, DosOperation::kOpenRead);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) RaiseError(ErrorNumber::kPathFileAccessError);
  return dos::ReadingFile(std::move(fd));
}

void PosixHostFiles::Delete(const fs::path& entry, const fs::path& real) const {
  struct stat st {};
  if (::stat(real.c_str(), &st) == 0 && dos::ReadOnly(st)) RaiseError(ErrorNumber::kPathFileAccessError);
  if (::unlink(entry.c_str()) != 0) dos::RaiseHostError(errno, DosOperation::kDelete);
}

std::optional<DriveLock> PosixHostFiles::LockRoot(const fs::path& root, bool wait) const {
  const int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return DriveLock();
  int locked = 0;
  do {
    locked = ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB);
  } while (locked != 0 && wait && errno == EINTR);
  if (locked == 0) return dos::Held(fd);
  const int lock_errno = errno;
  ::close(fd);
  if (!wait && lock_errno == EWOULDBLOCK) return std::nullopt;
  return DriveLock();  // a host without locks: nothing to wait for
}

void PosixHostFiles::WriteNewFile(const fs::path& file, std::string_view bytes) const {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666 & ~mask);
  if (fd < 0) dos::RaiseHostError(errno, DosOperation::kCreate);
  const Descriptor held(fd);  // closed on every way out
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = WriteSome(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0) {
      if (errno == EINTR) continue;
      dos::RaiseHostError(errno, DosOperation::kReadWrite);
    }
    done += static_cast<std::size_t>(wrote);
  }
}

// One flush of the file system for all of a directory's new files: many
// small files cost one wait for the disk instead of one each.
void PosixHostFiles::SyncContents(const fs::path& dir) const {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) dos::RaiseHostError(errno, DosOperation::kReadWrite);
  const Descriptor held(fd);
#ifdef __linux__
  if (::syncfs(fd) != 0) dos::RaiseHostError(errno, DosOperation::kReadWrite);
#else
  ::sync();  // plain POSIX flushes every file system or none
#endif
}

void PosixHostFiles::SyncDirectory(const fs::path& dir) const {
  const Descriptor fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid()) dos::RaiseHostError(errno, DosOperation::kReadWrite);
  dos::SyncOpenDirectory(fd.get());
}

ssize_t PosixHostFiles::WriteSome(int fd, const char* data, std::size_t size) const {
  return ::write(fd, data, size);
}

int PosixHostFiles::ChangeMode(int fd, mode_t mode) const { return ::fchmod(fd, mode); }

HostFault FaultOfErrno(int host_errno) {
  switch (host_errno) {
    case ENOENT:
      return HostFault::kNoFile;
    case ENOTDIR:
    case ELOOP:
      return HostFault::kNoDirectory;
    case EACCES:
    case EPERM:
    case EROFS:
      return HostFault::kRefused;
    case ENOSPC:
    case EDQUOT:
      return HostFault::kNoRoom;
    case EFBIG:
      return HostFault::kTooLarge;
    case EMFILE:
    case ENFILE:
      return HostFault::kTooManyOpen;
    case EIO:
      return HostFault::kDeviceFailed;
    case ENAMETOOLONG:
      return HostFault::kBadName;
    case EISDIR:
      return HostFault::kIsDirectory;
    case EEXIST:
      return HostFault::kExists;
    default:
      return HostFault::kOther;
  }
}

// On POSIX, both of std::filesystem's categories carry errno values.
HostFault FaultOf(const std::error_code& error) { return FaultOfErrno(error.value()); }

}  // namespace mirvadex::platform
