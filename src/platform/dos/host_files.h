// The host side of DOS files: a buffered reader, and a writer that builds the
// new content in a temporary file beside the target and renames it over the
// target on Close().
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos.h"

namespace mirvadex::platform::dos {

// Opens an existing host file; raises the DOS error of a failed open.
std::unique_ptr<InputFile> OpenHostFile(const std::filesystem::path& host);

// Starts a replacement of `target`, which gets `mode` on Close() where the file
// system keeps modes. Removes the temporaries that killed runs left beside it
// first. Raises the DOS error of a temporary file that cannot be made.
std::unique_ptr<OutputFile> CreateHostFile(const std::filesystem::path& target, mode_t mode,
                                           std::optional<WriteFailure> failure,
                                           Durability durability = Durability::kOnDisk);

// A temporary file's name is not a DOS name, so no listing shows one. Thirteen
// characters: one long-name entry on FAT, and never longer than needed.
inline constexpr std::string_view kTemporaryPrefix = ".mirvadex";
inline constexpr std::size_t kTemporaryLength = 13;

}  // namespace mirvadex::platform::dos
