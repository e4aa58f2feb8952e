// Failures carry the run-time error number of the DOS program's numbering (a
// file error from DOS, or an illegal call or a lack of memory from the program
// itself); one handler in the main sequence decides where the run goes on.
// ProgramEnd unwinds to main() so that the terminal is restored on the way
// out, whatever ended the run.
#pragma once

#include <algorithm>
#include <array>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>

namespace mirvadex::platform {

// The run-time error numbers of the DOS program's numbering that this program
// knows. Numbers outside the list can still be carried (the error state holds
// any number from 1 to 255).
enum class ErrorNumber : int {
  kNone = 0,  // no failure being handled
  kIllegalFunctionCall = 5,
  kOutOfMemory = 7,
  kOutOfStringSpace = 14,
  kBadFileNameOrNumber = 52,
  kFileNotFound = 53,
  kBadFileMode = 54,
  kFileAlreadyOpen = 55,
  kDeviceIoError = 57,
  kFileAlreadyExists = 58,
  kDiskFull = 61,
  kInputPastEndOfFile = 62,
  kBadFileName = 64,
  kTooManyFiles = 67,
  kDeviceUnavailable = 68,
  kPermissionDenied = 70,
  kDiskNotReady = 71,
  kDiskMediaError = 72,
  kPathFileAccessError = 75,
  kPathNotFound = 76,
};

struct ErrorEntry {
  ErrorNumber number;
  std::string_view text;  // DOS's message for it
};

// Every enumerator but kNone, with its text, in ascending order: the one
// place the texts live. ErrorText reads it, and a test finds each number in
// the user's error tables (docs/errors.md, the manual page's ERRORS), so an
// enumerator added above needs its entry here.
inline constexpr auto kErrorEntries = std::to_array<ErrorEntry>({
    {ErrorNumber::kIllegalFunctionCall, "Illegal function call"},
    {ErrorNumber::kOutOfMemory, "Out of memory"},
    {ErrorNumber::kOutOfStringSpace, "Out of string space"},
    {ErrorNumber::kBadFileNameOrNumber, "Bad file name or number"},
    {ErrorNumber::kFileNotFound, "File not found"},
    {ErrorNumber::kBadFileMode, "Bad file mode"},
    {ErrorNumber::kFileAlreadyOpen, "File already open"},
    {ErrorNumber::kDeviceIoError, "Device I/O error"},
    {ErrorNumber::kFileAlreadyExists, "File already exists"},
    {ErrorNumber::kDiskFull, "Disk full"},
    {ErrorNumber::kInputPastEndOfFile, "Input past end of file"},
    {ErrorNumber::kBadFileName, "Bad file name"},
    {ErrorNumber::kTooManyFiles, "Too many files"},
    {ErrorNumber::kDeviceUnavailable, "Device unavailable"},
    {ErrorNumber::kPermissionDenied, "Permission denied"},
    {ErrorNumber::kDiskNotReady, "Disk not ready"},
    {ErrorNumber::kDiskMediaError, "Disk-media error"},
    {ErrorNumber::kPathFileAccessError, "Path/File access error"},
    {ErrorNumber::kPathNotFound, "Path not found"},
});

static_assert(std::ranges::adjacent_find(kErrorEntries,
                                         [](const ErrorEntry& a, const ErrorEntry& b) {
                                           return a.number >= b.number;
                                         }) == kErrorEntries.end(),
              "kErrorEntries: each number once, in ascending order");

// The number as the program shows it.
constexpr int ToInt(ErrorNumber number) { return static_cast<int>(number); }

// The message text of an error number, "Unprintable error" for numbers
// without one.
std::string_view ErrorText(ErrorNumber number);

class RunTimeError : public std::runtime_error {
 public:
  explicit RunTimeError(ErrorNumber number);
  ErrorNumber number() const { return number_; }

 private:
  ErrorNumber number_;
};

[[noreturn]] void RaiseError(ErrorNumber number);

// What a lookup gives when its caller decides whether a failure is one:
// the value, or the error number the operation would raise.
template <typename T>
using Outcome = std::variant<T, ErrorNumber>;

template <typename T>
T ValueOrRaise(Outcome<T>&& outcome) {
  if (const auto* failure = std::get_if<ErrorNumber>(&outcome)) RaiseError(*failure);
  return std::get<T>(std::move(outcome));
}

// Thrown to end the program with an exit status; never caught below main().
class ProgramEnd {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace mirvadex::platform
