// What the POSIX host files share between their parts: an open descriptor
// closed on every way out, a file's identity from its stat, the DOS error of
// a failed call, and a file read in blocks.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <utility>

#include "platform/dos/host_files.h"

namespace mirvadex::platform::dos {

// An open descriptor, closed when it goes.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = other.release();
    }
    return *this;
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

inline FileIdentity IdentityFrom(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// No write permission for the owner: Linux's FAT driver shows a file's
// read-only attribute this way.
inline bool ReadOnly(const struct stat& st) { return (st.st_mode & S_IWUSR) == 0; }

// Whether writing the file `name` of the directory open as `dir` (AT_FDCWD
// for a path), whose stat is `st`, is refused (HostFiles::WriteRefused): its
// read-only attribute, a read-only mount, or a file of another user.
inline bool WriteRefused(int dir, const char* name, const struct stat& st) {
  return ReadOnly(st) || ::faccessat(dir, name, W_OK, 0) != 0;
}

inline HostTime ModifiedOf(const struct stat& st) {
  return HostTime(std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

[[noreturn]] void RaiseHostError(int host_errno, DosOperation operation);

// The entries of the directory open as `dir` reach the disk.
void SyncOpenDirectory(int dir);

// The regular file open as `fd`, read in blocks; takes the descriptor.
std::unique_ptr<InputFile> ReadingFile(Descriptor fd);

}  // namespace mirvadex::platform::dos
