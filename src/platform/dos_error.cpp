/*
 * Turns a run-time error number into an exception, and separately into its message text. The
 * exception carries only the number, so a handler that wants the wording passes number() to
 * ErrorText.
 */
#include "platform/dos_error.h"

#include <array>
#include <string>

namespace mirvadex::platform {

namespace {

struct ErrorEntry {
  int number;
  std::string_view text;
};

// The array's size is deduced, so a new entry needs no count changed. The texts are literals, so
// the views ErrorText returns stay valid throughout the run.
constexpr std::array kErrorTexts{
    ErrorEntry{5, "Illegal function call"},   ErrorEntry{7, "Out of memory"},
    ErrorEntry{14, "Out of string space"},    ErrorEntry{52, "Bad file name or number"},
    ErrorEntry{53, "File not found"},         ErrorEntry{54, "Bad file mode"},
    ErrorEntry{55, "File already open"},      ErrorEntry{57, "Device I/O error"},
    ErrorEntry{58, "File already exists"},    ErrorEntry{61, "Disk full"},
    ErrorEntry{62, "Input past end of file"}, ErrorEntry{64, "Bad file name"},
    ErrorEntry{67, "Too many files"},         ErrorEntry{68, "Device unavailable"},
    ErrorEntry{70, "Permission denied"},      ErrorEntry{71, "Disk not ready"},
    ErrorEntry{72, "Disk-media error"},       ErrorEntry{75, "Path/File access error"},
    ErrorEntry{76, "Path not found"},
};

}  // namespace

DosError::DosError(int number) : std::runtime_error("error " + std::to_string(number)), number_(number) {}

void RaiseError(int number) { throw DosError(number); }

// A number outside the table, such as 6, gets the fallback text.
std::string_view ErrorText(int number) {
  for (const auto& entry : kErrorTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

}  // namespace mirvadex::platform
