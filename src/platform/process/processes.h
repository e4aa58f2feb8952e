// Other programs run by this one with their whole process tree, the clock,
// and the user's request to stop (Ctrl-C, a terminating signal, the console
// closed). The watch of a night's run is the only user: it starts the
// user's command that runs DOS, waits on it without spinning, and ends it
// with everything it started. posix/ puts the command into a process group
// of its own, windows/ into a job object; MakeProcesses() gives this build's.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mirvadex::platform {

// One started command and every process it started, as one.
class ProcessTree {
 public:
  enum class Waited {
    kEnded,        // the command itself ended (its status is known)
    kTimedOut,     // the time was up first
    kInterrupted,  // the user asked this program to stop
  };

  virtual ~ProcessTree() = default;
  ProcessTree(const ProcessTree&) = delete;
  ProcessTree& operator=(const ProcessTree&) = delete;

  // Waits until the command ends, the user asks to stop, or `timeout` has
  // passed, whichever comes first; no busy waiting. Once the command has
  // ended it returns kEnded at once.
  virtual Waited Wait(std::chrono::milliseconds timeout) = 0;
  // Ends the whole tree: a polite request to end (SIGTERM to the group; on
  // Windows a Ctrl-Break and a request to close its windows), then, after
  // `grace`, a forced end. Returns once no process of the tree is left, or
  // false when some were still there a few seconds after the forced end.
  // Ending a tree that has ended does nothing more and is true.
  virtual bool End(std::chrono::milliseconds grace) = 0;
  // The command's exit status once it has ended: its code, or 128 plus the
  // signal that ended it.
  virtual std::optional<int> ExitStatus() const = 0;
  // The host's number of the command's process, for the log.
  virtual long Id() const = 0;

 protected:
  ProcessTree() = default;
};

class Processes {
 public:
  virtual ~Processes() = default;
  Processes(const Processes&) = delete;
  Processes& operator=(const Processes&) = delete;

  // Starts `command` (its program looked for on the PATH) with standard
  // input from the null device and its standard output and error appended
  // to `output`, in this program's environment and directory. Throws
  // std::system_error when it cannot be started (no such program, say).
  virtual std::unique_ptr<ProcessTree> Start(const std::vector<std::string>& command,
                                             const std::filesystem::path& output) = 0;
  // Whether the user has asked this program to stop since it was made.
  virtual bool Interrupted() const = 0;
  // A clock for durations and limits, and the time of day for the log.
  virtual std::chrono::steady_clock::time_point Now() const = 0;
  virtual std::chrono::system_clock::time_point TimeOfDay() const = 0;

 protected:
  Processes() = default;
};

// This host's processes. It takes over Ctrl-C and the terminating signals
// (or the console's control events) for its lifetime, turning them into
// Interrupted(); one at a time in a process.
std::unique_ptr<Processes> MakeProcesses();

// The program's arguments as UTF-8: POSIX's as they are; Windows' taken
// again from the wide command line, since its argv is in the ANSI code page.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// "2026-12-25 23:14:05", in local time.
std::string LocalTimeText(std::chrono::system_clock::time_point when);

// Appends `bytes` to the host file `file`, made when it is not there.
// Throws std::system_error when it cannot.
void AppendToFile(const std::filesystem::path& file, const std::string& bytes);

}  // namespace mirvadex::platform
