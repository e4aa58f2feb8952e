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
#include <random>
#include <utility>
#include <vector>

#include "platform/dos/paths.h"
#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::platform {

namespace dos {

namespace {

using enum ErrorNumber;

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void RaiseHostError(int host_errno, DosOperation operation) {
  RaiseError(ErrorNumberFor(host_errno, operation));
}

class HostInputFile final : public BufferedInputFile {
 public:
  explicit HostInputFile(int fd) : fd_(fd) {
    struct stat st {};
    if (::fstat(fd_, &st) == 0 && st.st_size > 0) size_ = static_cast<std::uintmax_t>(st.st_size);
  }
  ~HostInputFile() override { ::close(fd_); }
  HostInputFile(const HostInputFile&) = delete;
  HostInputFile& operator=(const HostInputFile&) = delete;

  std::uintmax_t SizeHint() const override { return size_; }

 private:
  std::size_t ReadBlock(std::span<char> buffer) override {
    ssize_t got = 0;
    do {
      got = ::read(fd_, buffer.data(), buffer.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) RaiseHostError(errno, DosOperation::kReadWrite);
    return static_cast<std::size_t>(got);
  }

  int fd_;
  std::uintmax_t size_ = 0;
};

// An open directory, for operations relative to it: the temporary's name
// then never adds to the length of a host path.
class DirectoryFd {
 public:
  explicit DirectoryFd(int fd) : fd_(fd) {}
  ~DirectoryFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryFd(const DirectoryFd&) = delete;
  DirectoryFd& operator=(const DirectoryFd&) = delete;
  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool SameInode(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `dir` is still the file open as `fd`.
bool StillNamed(int dir, const std::string& name, int fd) {
  struct stat named {};
  struct stat open {};
  return ::fstatat(dir, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &open) == 0 &&
         SameInode(named, open);
}

}  // namespace

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(const PosixHostFiles& host, int dir, std::string target, std::string temporary, int fd,
                  mode_t mode, Durability durability)
      : host_(host),
        dir_(dir),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(fd),
        mode_(mode),
        durability_(durability) {}
  ~PosixOutputFile() override { Abandon(); }
  PosixOutputFile(const PosixOutputFile&) = delete;
  PosixOutputFile& operator=(const PosixOutputFile&) = delete;

  void Write(std::string_view bytes) override {
    if (fd_ < 0) RaiseError(ErrorNumber::kBadFileNameOrNumber);
    buffer_.append(bytes);
    if (buffer_.size() >= kBufferSize) Flush();
  }

  void Close() override {
    if (fd_ < 0) RaiseError(ErrorNumber::kBadFileNameOrNumber);
    try {
      Flush();
      CopyMode();
      if (durability_ == Durability::kOnDisk && ::fsync(fd_) != 0)
        RaiseHostError(errno, DosOperation::kReadWrite);
      // Renamed while still open: the temporary's lock, which tells later
      // runs that it is not left over, lasts until it has the target's name.
      if (::renameat(dir_.get(), temporary_.c_str(), dir_.get(), target_.c_str()) != 0)
        RaiseHostError(errno, DosOperation::kCreate);
      temporary_.clear();
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0) RaiseHostError(errno, DosOperation::kReadWrite);
    } catch (...) {
      Abandon();
      throw;
    }
    if (durability_ == Durability::kOnDisk) SyncDirectory();
  }

 private:
  // The old file's mode is carried over where the file system keeps modes;
  // FAT keeps none (fusefat answers ENOSYS, vfat EPERM for some modes).
  void CopyMode() {
    const int mode_errno = host_.ChangeMode(fd_, mode_) != 0 ? errno : 0;
    if (mode_errno == 0 || mode_errno == ENOSYS || mode_errno == EPERM || mode_errno == ENOTSUP ||
        mode_errno == EOPNOTSUPP)
      return;
    RaiseHostError(mode_errno, DosOperation::kCreate);
  }

  void Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t wrote = host_.WriteSome(fd_, buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        RaiseHostError(errno, DosOperation::kReadWrite);
      }
      done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
  }

  // The rename is only durable once the directory entry is on the disk too.
  void SyncDirectory() const {
    if (::fsync(dir_.get()) != 0 && errno != EINVAL && errno != EROFS && errno != ENOSYS) {
      RaiseHostError(errno, DosOperation::kReadWrite);
    }
  }

  void Abandon() noexcept {
    if (!temporary_.empty()) ::unlinkat(dir_.get(), temporary_.c_str(), 0);
    temporary_.clear();
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }

  const PosixHostFiles& host_;
  DirectoryFd dir_;
  std::string target_;     // names within dir_
  std::string temporary_;  // empty once renamed or removed
  int fd_;
  mode_t mode_;
  Durability durability_;
  std::string buffer_;
};

namespace {

constexpr std::string_view kNameCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// Earlier builds named their temporaries ".mirvadex-" and six characters.
constexpr std::string_view kEarlierPrefix = ".mirvadex-";
constexpr std::size_t kEarlierLength = 16;

bool OwnTemporaryName(std::string_view name) {
  const bool current = name.size() == kTemporaryLength && name.starts_with(kTemporaryPrefix);
  const bool earlier = name.size() == kEarlierLength && name.starts_with(kEarlierPrefix);
  if (!current && !earlier) return false;
  const auto random = name.substr(current ? kTemporaryPrefix.size() : kEarlierPrefix.size());
  return random.find_first_not_of(kNameCharacters) == std::string_view::npos;
}

// A temporary of a run that is gone: ours by its name and owner, and no
// process holds its lock (a live writer holds it from creation to rename).
void RemoveIfLeftOver(int dir, const std::string& name) {
  const int fd = ::openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      ::flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(dir, name, fd)) {
    ::unlinkat(dir, name.c_str(), 0);
  }
  ::close(fd);
}

void RemoveLeftovers(int dir) {
  const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return;
  DIR* stream = ::fdopendir(listed);
  if (stream == nullptr) {
    ::close(listed);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    if (OwnTemporaryName(entry->d_name)) names.emplace_back(entry->d_name);
  }
  ::closedir(stream);
  for (const auto& name : names) RemoveIfLeftOver(dir, name);
}

std::string RandomTemporaryName() {
  static std::mt19937 random{std::random_device{}()};
  std::uniform_int_distribution<std::size_t> pick(0, kNameCharacters.size() - 1);
  std::string name(kTemporaryPrefix);
  while (name.size() < kTemporaryLength) name += kNameCharacters[pick(random)];
  return name;
}

// Locked from the start, so that no later run takes it for a leftover. Where
// a cleaner got the lock first, or removed the name meanwhile, it is not ours.
bool ClaimTemporary(int dir, const std::string& name, int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) return false;
    return true;  // no locks on this file system: no cleaner can lock it either
  }
  return StillNamed(dir, name, fd);
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

EntryStatus StatusFrom(const struct stat& st) {
  EntryStatus status;
  status.kind = S_ISREG(st.st_mode)   ? EntryStatus::Kind::kFile
                : S_ISDIR(st.st_mode) ? EntryStatus::Kind::kDirectory
                : S_ISLNK(st.st_mode) ? EntryStatus::Kind::kLink
                                      : EntryStatus::Kind::kOther;
  status.size = static_cast<std::uint64_t>(st.st_size);
  status.modified = st.st_mtime;
  status.read_only = ReadOnly(st);
  return status;
}

// The lock is the open root itself.
class HeldRoot final : public DriveLock::Held {
 public:
  explicit HeldRoot(int fd) : fd_(fd) {}

 private:
  DirectoryFd fd_;
};

DriveLock Held(int fd) { return DriveLock(std::make_unique<HeldRoot>(fd)); }

}  // namespace

}  // namespace dos

namespace fs = std::filesystem;
using dos::DirectoryFd;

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
  struct stat sa {};
  struct stat sb {};
  if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
    return EqualIgnoringCase(a.native(), b.native());
  return dos::SameInode(sa, sb);
}

std::vector<std::string> PosixHostFiles::Names(const fs::path& dir) const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  return names;
}

dos::Scan PosixHostFiles::ScanDirectory(const fs::path& dir, const fs::path& drive_real,
                                        const dos::DosPattern& pattern, const UnnamedEntry& unnamed) const {
  // A directory the listing may not read is an error of its own, never a
  // listing without files.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) dos::RaiseHostError(errno, DosOperation::kChangeDir);
  const DirectoryFd held(fd);
  // A plain entry needs one stat relative to the open directory; only a link
  // is followed, and then checked to stay on the drive.
  std::vector<std::string> links;
  const auto follow = [&](std::string_view host_name) -> std::optional<struct stat> {
    fs::path real;
    const dos::EntryKind kind = dos::ClassifyEntry(*this, dir / host_name, drive_real, real);
    if (kind != dos::EntryKind::kFile && kind != dos::EntryKind::kDirectory) return std::nullopt;
    struct stat st {};
    if (::stat(real.c_str(), &st) != 0) return std::nullopt;
    if (kind == dos::EntryKind::kFile) links.emplace_back(host_name);
    return st;
  };
  dos::Scan scan = dos::ScanDirectory(fd, pattern, follow, unnamed);
  scan.links = std::move(links);
  if (scan.read_errno != 0) dos::RaiseHostError(scan.read_errno, DosOperation::kChangeDir);
  return scan;
}

std::uintmax_t PosixHostFiles::BytesFree(const fs::path& dir) const {
  struct statvfs fs_stat {};
  if (::statvfs(dir.c_str(), &fs_stat) != 0) return 0;
  return static_cast<std::uintmax_t>(fs_stat.f_bavail) * fs_stat.f_frsize;
}

void PosixHostFiles::CheckEnter(const fs::path& dir) const {
  if (::access(dir.c_str(), X_OK) != 0) dos::RaiseHostError(errno, DosOperation::kChangeDir);
}

std::unique_ptr<InputFile> PosixHostFiles::OpenForReading(const fs::path& file) const {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) dos::RaiseHostError(errno, DosOperation::kOpenRead);
  return std::make_unique<dos::HostInputFile>(fd);
}

std::unique_ptr<OutputFile> PosixHostFiles::CreateReplacing(const fs::path& target, bool exists,
                                                            dos::Durability durability) const {
  mode_t mode = dos::NewFileMode();
  if (exists) {
    struct stat st {};
    if (::stat(target.c_str(), &st) != 0) dos::RaiseHostError(errno, DosOperation::kCreate);
    if (dos::ReadOnly(st)) RaiseError(ErrorNumber::kPermissionDenied);
    if (::access(target.c_str(), W_OK) != 0) dos::RaiseHostError(errno, DosOperation::kCreate);
    mode = st.st_mode & 07777;
  }
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) dos::RaiseHostError(errno, DosOperation::kCreate);
  DirectoryFd held(dir);
  dos::RemoveLeftovers(dir);
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = dos::RandomTemporaryName();
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      dos::RaiseHostError(errno, DosOperation::kCreate);
    }
    if (!dos::ClaimTemporary(dir, name, fd)) {
      ::close(fd);
      continue;
    }
    return std::make_unique<dos::PosixOutputFile>(*this, held.release(), target.filename().string(),
                                                  std::move(name), fd, mode, durability);
  }
  RaiseError(ErrorNumberFor(EEXIST, DosOperation::kCreate));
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
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, dos::NewFileMode());
  if (fd < 0) dos::RaiseHostError(errno, DosOperation::kCreate);
  const DirectoryFd held(fd);  // closed on every way out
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
  const DirectoryFd held(fd);
#ifdef __linux__
  if (::syncfs(fd) != 0) dos::RaiseHostError(errno, DosOperation::kReadWrite);
#else
  ::sync();  // plain POSIX flushes every file system or none
#endif
}

ssize_t PosixHostFiles::WriteSome(int fd, const char* data, std::size_t size) const {
  return ::write(fd, data, size);
}

int PosixHostFiles::ChangeMode(int fd, mode_t mode) const { return ::fchmod(fd, mode); }

ErrorNumber ErrorNumberFor(int host_errno, DosOperation operation) {
  using enum ErrorNumber;
  const bool read_write = operation == DosOperation::kReadWrite;
  switch (host_errno) {
    case ENOENT:
      if (operation == DosOperation::kOpenRead || operation == DosOperation::kDelete) return kFileNotFound;
      return read_write ? kDeviceIoError : kPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      if (operation == DosOperation::kCreate || operation == DosOperation::kOpenRead)
        return kPermissionDenied;
      return read_write ? kDeviceIoError : kPathFileAccessError;
    case ENOSPC:
    case EDQUOT:
      // No room for a new file is DOS's "no free directory entry"; running
      // out while writing is a full disk.
      return operation == DosOperation::kCreate ? kTooManyFiles : kDiskFull;
    case EFBIG:  // past the file-size limit: as far as the program can tell, the disk is full
      return kDiskFull;
    case EMFILE:
    case ENFILE:
      return kTooManyFiles;
    case EIO:
      return kDeviceIoError;
    case ENAMETOOLONG:
      return kBadFileName;
    case ENOTDIR:
    case ELOOP:
      return kPathNotFound;
    case EISDIR:
      return kPathFileAccessError;
    default:
      return read_write ? kDeviceIoError : kPathFileAccessError;
  }
}

}  // namespace mirvadex::platform
