#include "platform/dos/host_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <utility>
#include <vector>

#include "platform/run_time_error.h"

namespace mirvadex::platform::dos {

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;

[[noreturn]] void RaiseHostError(int host_errno, DosOperation operation) {
  RaiseError(ErrorNumberFor(host_errno, operation));
}

class HostInputFile final : public InputFile {
 public:
  explicit HostInputFile(int fd) : fd_(fd), buffer_(kBufferSize) {}
  ~HostInputFile() override { ::close(fd_); }
  HostInputFile(const HostInputFile&) = delete;
  HostInputFile& operator=(const HostInputFile&) = delete;

  int Peek() override { return Fill() ? static_cast<unsigned char>(buffer_[next_]) : -1; }
  std::string_view Ahead() override {
    if (!Fill()) return {};
    return {buffer_.data() + next_, filled_ - next_};
  }
  void Skip(std::size_t count) override { next_ += std::min(count, filled_ - next_); }
  int Get() override {
    const int byte = Peek();
    if (byte >= 0) ++next_;
    return byte;
  }

 private:
  bool Fill() {
    if (next_ < filled_) return true;
    if (at_end_) return false;
    ssize_t got = 0;
    do {
      got = ::read(fd_, buffer_.data(), buffer_.size());
    } while (got < 0 && errno == EINTR);
    if (got < 0) RaiseHostError(errno, DosOperation::kReadWrite);
    next_ = 0;
    filled_ = static_cast<std::size_t>(got);
    at_end_ = got == 0;
    return !at_end_;
  }

  int fd_;
  std::vector<char> buffer_;
  std::size_t next_ = 0;
  std::size_t filled_ = 0;
  bool at_end_ = false;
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

class HostOutputFile final : public OutputFile {
 public:
  HostOutputFile(int dir, std::string target, std::string temporary, int fd, mode_t mode,
                 std::optional<WriteFailure> failure, Durability durability)
      : dir_(dir),
        target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(fd),
        mode_(mode),
        failure_(failure),
        durability_(durability) {}
  ~HostOutputFile() override { Abandon(); }
  HostOutputFile(const HostOutputFile&) = delete;
  HostOutputFile& operator=(const HostOutputFile&) = delete;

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
    int mode_errno = 0;
    if (failure_ && failure_->mode_errno != 0) {
      mode_errno = failure_->mode_errno;
    } else if (::fchmod(fd_, mode_) != 0) {
      mode_errno = errno;
    }
    if (mode_errno == 0 || mode_errno == ENOSYS || mode_errno == EPERM || mode_errno == ENOTSUP ||
        mode_errno == EOPNOTSUPP)
      return;
    RaiseHostError(mode_errno, DosOperation::kCreate);
  }

  void Flush() {
    std::size_t done = 0;
    while (done < buffer_.size()) {
      const ssize_t wrote = WriteSome(buffer_.data() + done, buffer_.size() - done);
      if (wrote < 0) {
        if (errno == EINTR) continue;
        RaiseHostError(errno, DosOperation::kReadWrite);
      }
      done += static_cast<std::size_t>(wrote);
    }
    buffer_.clear();
  }

  ssize_t WriteSome(const char* data, std::size_t size) {
    if (failure_) {
      if (written_ >= failure_->after_bytes) {
        errno = failure_->host_errno;
        return -1;
      }
      size = std::min(size, failure_->after_bytes - written_);
    }
    const ssize_t wrote = ::write(fd_, data, size);
    if (wrote > 0) written_ += static_cast<std::size_t>(wrote);
    return wrote;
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

  DirectoryFd dir_;
  std::string target_;     // names within dir_
  std::string temporary_;  // empty once renamed or removed
  int fd_;
  mode_t mode_;
  std::optional<WriteFailure> failure_;
  Durability durability_;
  std::size_t written_ = 0;
  std::string buffer_;
};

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

}  // namespace

std::unique_ptr<InputFile> OpenHostFile(const std::filesystem::path& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) RaiseHostError(errno, DosOperation::kOpenRead);
  return std::make_unique<HostInputFile>(fd);
}

std::unique_ptr<OutputFile> CreateHostFile(const std::filesystem::path& target, mode_t mode,
                                           std::optional<WriteFailure> failure, Durability durability) {
  const int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) RaiseHostError(errno, DosOperation::kCreate);
  DirectoryFd held(dir);
  RemoveLeftovers(dir);
  constexpr int kAttempts = 100;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::string name = RandomTemporaryName();
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      RaiseHostError(errno, DosOperation::kCreate);
    }
    if (!ClaimTemporary(dir, name, fd)) {
      ::close(fd);
      continue;
    }
    return std::make_unique<HostOutputFile>(held.release(), target.filename().string(), std::move(name), fd,
                                            mode, failure, durability);
  }
  RaiseError(ErrorNumberFor(EEXIST, DosOperation::kCreate));
}

}  // namespace mirvadex::platform::dos
