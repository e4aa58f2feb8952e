// A pseudo-terminal for the tests and benchmarks that drive a terminal: the
// terminal emulator's side (master) and the program's side (slave) of a given
// size, and a program started on the slave as its controlling terminal.
// POSIX only.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace mirvadex::test_support {

class PseudoTerminal {
 public:
  // Throws std::runtime_error when the host has no pseudo-terminal to give.
  PseudoTerminal(int rows, int cols);
  ~PseudoTerminal();
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  int master() const { return master_; }
  int slave() const { return slave_; }
  void Resize(int rows, int cols) const;
  // The master, given away: the caller closes it. Non-blocking, close-on-exec.
  int ReleaseMaster();
  void CloseMaster();

  struct Child {
    std::vector<std::string> argv;  // argv[0] is the program's path
    std::vector<std::string> env;   // "NAME=value", the whole environment
    int stdin_fd = -1;              // instead of the terminal, when not -1
    int stderr_fd = -1;
    std::string cwd;  // the current one when empty
  };
  // Starts `child` on the slave, which is closed here afterwards. Exit
  // statuses 125 to 127: the child could not take the terminal, change
  // directory or start the program.
  pid_t Spawn(const Child& child);

 private:
  int master_ = -1;
  int slave_ = -1;
};

// The environment of this process, as Child::env wants it, with `overrides`
// ("NAME=value") put in.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides);

}  // namespace mirvadex::test_support
