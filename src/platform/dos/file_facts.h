// A look at a DOS path that changes nothing: whether DOS finds a file there,
// whether saving over it would be refused, and how the file begins. For the
// check a user runs before leaving a long batch run alone.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos.h"

namespace mirvadex::platform {

struct FileFacts {
  enum class Kind {
    kFile,
    kDirectory,
    kOther,        // a device or another special file
    kMissing,      // the directory is there, the name is not
    kNoDirectory,  // a directory on the way is not there
    kNoDrive,      // the drive letter is not mapped
    kBadName,      // not a name DOS accepts (8.3, allowed characters, 127 at most)
  };
  Kind kind = Kind::kMissing;
  // The name itself is a link (to whatever `kind` tells).
  bool link = false;
  // No write permission for the program. Linux's FAT driver shows a file's
  // read-only attribute this way.
  bool read_only = false;
  bool readable = false;
  // When a file was last written, as the host keeps it.
  std::filesystem::file_time_type modified{};
  // The first bytes of a readable file, at most as many as were asked for.
  std::string head;
};

FileFacts Examine(const Dos& dos, std::string_view path, std::size_t head_bytes = 0);

// A file's time as the user's clock shows it: "2026-12-25 23:14".
std::string LocalTimeText(std::filesystem::file_time_type time);

// Whether the directory at `path` may hold a directory (or a link to one):
// false only when it was read to its end and holds none, so that no name in
// it is a directory. One read of the directory, where asking Examine of each
// name that is not there reads it once a name.
bool MayHoldDirectories(const Dos& dos, std::string_view path);

// The names in the directory at `path`, as the host spells them (UTF-8),
// from one read of it; nothing when it cannot be read. For a look at many
// names of one large directory, each of which Examine would look for by
// reading the directory again when it is not there.
std::optional<std::vector<std::string>> NamesIn(const Dos& dos, std::string_view path);

}  // namespace mirvadex::platform
