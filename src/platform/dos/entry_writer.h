// The entry lines of a `dir` listing, plain or with subfolders, written to
// the listing file.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/dir_listing.h"
#include "platform/dos/dir_scan.h"
#include "platform/dos/host_files.h"

namespace mirvadex::platform::dos {

// Formats through one buffer and writes it in pieces of 64 KiB, so that the
// text of a large directory is never held whole.
class EntryWriter {
 public:
  explicit EntryWriter(OutputFile& output);
  void Append(std::string_view text) { buffer_ += text; }
  // The entry's line, ended by CR LF; a file's size counts towards bytes().
  void Add(const ScannedEntry& entry);
  // Writes what the buffer holds.
  void Flush();
  std::uintmax_t bytes() const { return bytes_; }

 private:
  static constexpr std::size_t kChunk = 64 * 1024;
  OutputFile& output_;
  std::string buffer_;
  StampCache stamps_;
  std::uintmax_t bytes_ = 0;
};

}  // namespace mirvadex::platform::dos
