// Failures carry the DOS run-time error number; one handler in the main
// sequence decides where the run goes on. ProgramEnd unwinds to main() so that
// the terminal is restored on the way out, whatever ended the run.
#pragma once

#include <stdexcept>
#include <string_view>

namespace mirvadex::platform {

class DosError : public std::runtime_error {
 public:
  explicit DosError(int number);
  int number() const { return number_; }

 private:
  int number_;
};

[[noreturn]] void RaiseError(int number);

// The message text of a run-time error number, "Unprintable error" for numbers
// without one.
std::string_view ErrorText(int number);

// Thrown to end the program with an exit status; never caught below main().
class ProgramEnd {
 public:
  explicit ProgramEnd(int status) : status_(status) {}
  int status() const { return status_; }

 private:
  int status_;
};

}  // namespace mirvadex::platform
