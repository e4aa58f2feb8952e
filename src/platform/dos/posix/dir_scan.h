// The POSIX read of one directory that dir lists, as fast as the file system
// allows: the directory is read on its descriptor and each name is checked
// before anything is kept, and large directories are stat'ed by a few
// threads.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <optional>
#include <string_view>

#include "platform/dos/dir_scan.h"
#include "platform/dos/host_files.h"

namespace mirvadex::platform::dos {

// The stat of what a link entry stands for, or nothing when dir leaves it out
// (it leads off the drive, nowhere, or to something that is neither file nor
// directory).
using LinkFollower = std::function<std::optional<struct stat>(std::string_view host_name)>;

// The scan of the directory open on a descriptor, and the host error of a
// read that stopped short of its end (0 when it reached it).
struct DescriptorScan {
  Scan scan;
  int read_errno = 0;
};
DescriptorScan ScanDirectory(int dir_fd, const DosPattern& pattern, const LinkFollower& follow,
                             const UnnamedEntry& unnamed);

}  // namespace mirvadex::platform::dos
