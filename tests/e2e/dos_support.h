// What the tests in DOS share: a program run without a terminal, the DOSes
// found, and command lines run in one of them over scratch drives.
//
// Three DOSes: Debian's DOSBox 0.74, started headless on the host's folders;
// and the DOSBox and the DOSBox-X of the npm package `emulators`, run under
// node by tests/dosx/run.mjs over copies of the folders, which it puts back
// when DOS is done.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvadex::e2e {

// What a program wrote to its standard output, and how it ended.
struct Ran {
  bool started = false;
  int status = -1;       // the exit status, 128 + signal, or -1 once killed
  bool stopped = false;  // killed because `stop_when` held, not at the timeout
  std::string out;
};

// Runs `argv` without a terminal: standard input from /dev/null, standard
// output and error into one pipe, only PATH and `env` in its environment.
// After `timeout` it is killed; so it is as soon as `stop_when`, when given,
// holds (asked every 50 ms while it runs).
Ran RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::filesystem::path& cwd, std::chrono::seconds timeout,
               const std::function<bool()>& stop_when = {});

std::vector<std::string> SplitCrLf(const std::string& text);

enum class DosKind {
  kDosBox,     // Debian's DOSBox 0.74
  kJsDosBox,   // the DOSBox of `emulators`
  kJsDosBoxX,  // the DOSBox-X of `emulators`
};
inline constexpr DosKind kEveryDos[] = {DosKind::kDosBox, DosKind::kJsDosBox, DosKind::kJsDosBoxX};

// "DOSBox 0.74", "DOSBox of emulators", "DOSBox-X of emulators".
std::string_view DosName(DosKind kind);
// A name for a test: "DosBox074", "JsDosBox", "JsDosBoxX".
std::string_view DosTestName(DosKind kind);
// For GoogleTest's messages.
inline void PrintTo(DosKind kind, std::ostream* os) { *os << DosName(kind); }

// Why `kind` cannot run here (not installed, and what installs it), or
// nothing when it can.
std::optional<std::string> WhyMissing(DosKind kind);
// The same for node alone, which runs the emulators' runner.
std::optional<std::string> WhyNoNode();

// One set of drives and the command lines DOS runs on them. Several run in
// one start of DOS, in turn, each with its own drives mounted. A batch file
// is started with CALL, or the lines after it never run.
struct DosSession {
  std::vector<std::pair<char, std::filesystem::path>> drives;  // letter, host folder
  std::vector<std::string> lines;
};

// A file that DOS writes, as a sign: `path` (in "/" form, as the drive's
// folder spells it) on drive `drive` exists and holds `text` (anything when
// empty).
struct DosFileHolds {
  char drive;
  std::string path;
  std::string text;
};

struct DosRun {
  enum class End {
    kDone,         // every line ran; the drives hold what DOS did
    kStopped,      // the lines hung, and DOS was ended once `hung` held
    kTimeout,      // the lines did not end in time
    kFault,        // the emulator failed on every try (a trap inside it)
    kCannotStart,  // DOSBox says it cannot start here at all (no display, say)
    kBroken,       // DOS or the runner ended otherwise: see `out`
  };
  End end = End::kBroken;
  int faults = 0;   // emulator faults that were retried or ended the run
  std::string out;  // what DOS and the runner printed, the last try's
};
std::string_view EndName(DosRun::End end);

struct DosOptions {
  std::chrono::seconds timeout{90};  // for all the lines of one start together
  // The lines hang on purpose (a program that never returns). DOS is ended
  // once every one of these holds on the last session's drives, looked at
  // while it runs: DOSBox 0.74 killed, as a user ends one that hangs; the
  // emulators' copy read as it then is. The run ends as kStopped, and at
  // `timeout` as kTimeout; either way the drives hold what DOS had done.
  std::vector<DosFileHolds> hung;
  // XMS, EMS and UMB on, as DOSBox has them by default (and the serial ports
  // off, since a write to one waits for seconds); off otherwise, for speed.
  bool memory_drivers = false;
  // The runner of `emulators`; tests/dosx/run.mjs when empty.
  std::filesystem::path runner;
};

// Debian's DOSBox as a program that starts it itself runs it (mirvadex
// --watch): its command line, over a configuration written into `box` that
// runs `sessions` as RunInDos does and then exits, and the environment that
// keeps it headless and away from the user's settings. Its first line
// writes STARTED.TXT into `box`: without it DOSBox did not start; whether
// it could not start here is what it said (kDosBoxCannotStart). Nothing when
// DOSBox is not installed.
struct DosBoxCommand {
  std::vector<std::string> argv;
  std::map<std::string, std::string> env;
};
// What DOSBox 0.74 says when it cannot start here (no video device, say),
// before its first line; it exits with 0 even then.
inline constexpr std::string_view kDosBoxCannotStart = "Exit to error: ";

std::optional<DosBoxCommand> DosBoxCommandFor(const std::filesystem::path& box,
                                              const std::vector<DosSession>& sessions,
                                              const DosOptions& options = {});

// Runs `sessions` in one start of `kind`. An emulator fault is tried again,
// twice at most, on drives it left untouched; nothing else is.
DosRun RunInDos(DosKind kind, const std::vector<DosSession>& sessions, const DosOptions& options = {});

}  // namespace mirvadex::e2e
