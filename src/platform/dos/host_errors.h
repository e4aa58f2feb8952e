// Host errors as DOS error numbers, by one table for every host. Each host
// sorts its own codes (errno, GetLastError(), the std::error_code of
// std::filesystem) into the kinds of fault below, in its posix/ or windows/
// half; the table gives the number of a fault for the kind of operation that
// met it. So one fault is one number on every host, and one number wherever
// in the program the operation is done.
#pragma once

#include <system_error>

#include "platform/run_time_error.h"

namespace mirvadex::platform {

// The kinds of operation whose host errors DOS reports under different
// numbers (a missing file is 53 to an open, 76 to a directory change).
enum class DosOperation {
  kOpenRead,   // a file opened to be read
  kCreate,     // a new name: a file created or replaced, a directory made, an entry renamed
  kReadWrite,  // an open file read or written, or flushed to the disk
  kDelete,     // a file or a directory removed
  kChangeDir,  // a directory entered or read
};

// What went wrong, as every host can tell it.
enum class HostFault {
  kNoFile,        // the name is not there
  kNoDirectory,   // a directory on the way is not there, is a file, or loops
  kRefused,       // no permission, a read-only file system, a file another program holds
  kNoRoom,        // the disk or the quota is full
  kTooLarge,      // past the host's limit of a file's size
  kTooManyOpen,   // the limit of open files
  kDeviceFailed,  // the disk or the host failed
  kBadName,       // a name the host cannot hold
  kIsDirectory,   // a directory where a file should be
  kExists,        // the new name is taken
  kNotReady,      // a drive without its medium
  kOther,
};

// The DOS number of `fault` met by `operation` (docs/architecture.md has the
// table).
ErrorNumber DosErrorFor(HostFault fault, DosOperation operation);

// The fault of an error that std::filesystem reports on this host.
HostFault FaultOf(const std::error_code& error);

[[noreturn]] inline void RaiseFault(HostFault fault, DosOperation operation) {
  RaiseError(DosErrorFor(fault, operation));
}

}  // namespace mirvadex::platform
