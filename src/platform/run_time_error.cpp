#include "platform/run_time_error.h"

#include <string>

namespace mirvadex::platform {

std::string_view ErrorText(ErrorNumber number) {
  // No default: a number added to the list without a text does not compile.
  switch (number) {
    case ErrorNumber::kNone:
      break;
    case ErrorNumber::kIllegalFunctionCall:
      return "Illegal function call";
    case ErrorNumber::kOutOfMemory:
      return "Out of memory";
    case ErrorNumber::kOutOfStringSpace:
      return "Out of string space";
    case ErrorNumber::kBadFileNameOrNumber:
      return "Bad file name or number";
    case ErrorNumber::kFileNotFound:
      return "File not found";
    case ErrorNumber::kBadFileMode:
      return "Bad file mode";
    case ErrorNumber::kFileAlreadyOpen:
      return "File already open";
    case ErrorNumber::kDeviceIoError:
      return "Device I/O error";
    case ErrorNumber::kFileAlreadyExists:
      return "File already exists";
    case ErrorNumber::kDiskFull:
      return "Disk full";
    case ErrorNumber::kInputPastEndOfFile:
      return "Input past end of file";
    case ErrorNumber::kBadFileName:
      return "Bad file name";
    case ErrorNumber::kTooManyFiles:
      return "Too many files";
    case ErrorNumber::kDeviceUnavailable:
      return "Device unavailable";
    case ErrorNumber::kPermissionDenied:
      return "Permission denied";
    case ErrorNumber::kDiskNotReady:
      return "Disk not ready";
    case ErrorNumber::kDiskMediaError:
      return "Disk-media error";
    case ErrorNumber::kPathFileAccessError:
      return "Path/File access error";
    case ErrorNumber::kPathNotFound:
      return "Path not found";
  }
  return "Unprintable error";
}

RunTimeError::RunTimeError(ErrorNumber number)
    : std::runtime_error("error " + std::to_string(ToInt(number))), number_(number) {}

void RaiseError(ErrorNumber number) { throw RunTimeError(number); }

}  // namespace mirvadex::platform
