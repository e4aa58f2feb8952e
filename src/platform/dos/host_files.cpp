#include "platform/dos/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

class HostOutputFile final : public OutputFile {
 public:
  HostOutputFile(std::filesystem::path target, std::filesystem::path temporary, int fd, mode_t mode,
                 std::optional<WriteFailure> failure)
      : target_(std::move(target)),
        temporary_(std::move(temporary)),
        fd_(fd),
        mode_(mode),
        failure_(failure) {}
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
      if (::fchmod(fd_, mode_) != 0) RaiseHostError(errno, DosOperation::kCreate);
      if (::fsync(fd_) != 0) RaiseHostError(errno, DosOperation::kReadWrite);
      const int fd = std::exchange(fd_, -1);
      if (::close(fd) != 0) RaiseHostError(errno, DosOperation::kReadWrite);
      if (::rename(temporary_.c_str(), target_.c_str()) != 0) RaiseHostError(errno, DosOperation::kCreate);
    } catch (...) {
      Abandon();
      throw;
    }
    temporary_.clear();
    SyncDirectory();
  }

 private:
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
    const int dir = ::open(target_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    const int synced = ::fsync(dir);
    const int sync_errno = errno;
    ::close(dir);
    if (synced != 0 && sync_errno != EINVAL && sync_errno != EROFS) {
      RaiseHostError(sync_errno, DosOperation::kReadWrite);
    }
  }

  void Abandon() noexcept {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
  }

  std::filesystem::path target_;
  std::filesystem::path temporary_;
  int fd_;
  mode_t mode_;
  std::optional<WriteFailure> failure_;
  std::size_t written_ = 0;
  std::string buffer_;
};

}  // namespace

std::unique_ptr<InputFile> OpenHostFile(const std::filesystem::path& host) {
  const int fd = ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) RaiseHostError(errno, DosOperation::kOpenRead);
  return std::make_unique<HostInputFile>(fd);
}

std::unique_ptr<OutputFile> CreateHostFile(const std::filesystem::path& target, mode_t mode,
                                           std::optional<WriteFailure> failure) {
  std::string name = (target.parent_path() / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) RaiseHostError(errno, DosOperation::kCreate);
  return std::make_unique<HostOutputFile>(target, name, fd, mode, failure);
}

}  // namespace mirvadex::platform::dos
