/*
 * Runs DOS command lines in an emulator as a child process and reports how the run ended. RunInDos
 * chooses between a native DOSBox, which works on the host folders themselves, and a node runner,
 * which is given copies of them by name. Both ways turn the sessions into one list of lines with
 * SessionLines, start the child through RunProgram and translate its exit into a DosRun::End.
 * WhyMissing looks only at what is installed or built in and starts nothing.
 */
#include "dos_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>

#include "support/scratch.h"

namespace mirvadex::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The child's environment is built from nothing: PATH and the entries of `env`, so any other
// variable it needs must be passed in. Its stdout and stderr share one pipe and arrive mixed in
// `out`.
Ran RunProgram(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const fs::path& cwd, std::chrono::seconds timeout, const std::function<bool()>& stop_when) {
  std::vector<std::string> env_text;
  if (const char* path = std::getenv("PATH")) env_text.push_back(std::string("PATH=") + path);
  for (const auto& [name, value] : env) env_text.push_back(name + "=" + value);
  // These pointers lead into the strings of `env_text`, which therefore must not grow or change
  // from here until the exec. The closing null is what ends the list for execvpe.
  std::vector<char*> env_ptrs;
  for (auto& text : env_text) env_ptrs.push_back(text.data());
  env_ptrs.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> arg_ptrs;
  for (auto& arg : args) arg_ptrs.push_back(arg.data());
  arg_ptrs.push_back(nullptr);

  int out[2];
  Ran ran;
  if (::pipe(out) != 0) return ran;
  // Everything that allocates memory is done before the fork, so the child only makes system calls
  // until the exec.
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int null = ::open("/dev/null", O_RDONLY);
    ::dup2(null, STDIN_FILENO);
    ::dup2(out[1], STDOUT_FILENO);
    ::dup2(out[1], STDERR_FILENO);
    ::close(out[0]);
    // A failed chdir gives 126, which still counts as started below; 127 stands for a failed exec
    // and does not.
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvpe(arg_ptrs[0], arg_ptrs.data(), env_ptrs.data());
    ::_exit(127);
  }
  ::close(out[1]);
  if (pid < 0) {
    ::close(out[0]);
    return ran;
  }
  // One deadline for the whole run: output that keeps coming does not extend it.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left <= 0ms) break;
    if (stop_when) {
      if (stop_when()) {
        ran.stopped = true;
        break;
      }
      // Caps the wait, so that `stop_when` is asked again within about 50 ms even while the
      // program prints nothing. Without `stop_when`, poll may sleep for all the time left.
      left = std::min(left, 50ms);
    }
    pollfd fd{out[0], POLLIN, 0};
    // Zero is a wait that ran out and -1 may be an interrupted one; both go round again to work
    // out the time left anew.
    if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    // A read of 0 means that every write end of the pipe is closed. That is why the parent closes
    // its own out[1] first: holding it would keep the end from ever showing.
    if (got <= 0) break;
    ran.out.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  int status = 0;
  if (ran.stopped || std::chrono::steady_clock::now() >= deadline) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    // A killed child has no exit status worth telling, so `status` is left as it was; the callers
    // test for -1 to recognise a timeout.
    ran.started = true;
    return ran;
  }
  ::waitpid(pid, &status, 0);
  // Death by a signal is told as shells do it: SIGTERM, 15, becomes 143, which cannot be taken for
  // one of the runner's small exit statuses.
  ran.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  ran.started = ran.status != 127;
  return ran;
}

// Only text closed by CR LF makes a line: "A\r\nB\r\nC" gives A and B, and the unfinished C is
// dropped. A lone LF stays inside its line.
std::vector<std::string> SplitCrLf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  for (std::size_t end; (end = text.find("\r\n", at)) != std::string::npos; at = end + 2) {
    lines.push_back(text.substr(at, end - at));
  }
  return lines;
}

std::string_view DosName(DosKind kind) {
  switch (kind) {
    case DosKind::kDosBox:
      return "DOSBox 0.74";
    case DosKind::kJsDosBox:
      return "DOSBox of emulators";
    case DosKind::kJsDosBoxX:
      return "DOSBox-X of emulators";
  }
  return "?";
}

// GoogleTest takes only letters, digits and underscores in a parameter's name, so the spaces, dots
// and dashes of DosName cannot be used there.
std::string_view DosTestName(DosKind kind) {
  switch (kind) {
    case DosKind::kDosBox:
      return "DosBox074";
    case DosKind::kJsDosBox:
      return "JsDosBox";
    case DosKind::kJsDosBoxX:
      return "JsDosBoxX";
  }
  return "?";
}

std::string_view EndName(DosRun::End end) {
  switch (end) {
    case DosRun::End::kDone:
      return "done";
    case DosRun::End::kStopped:
      return "stopped in its hang";
    case DosRun::End::kTimeout:
      return "timeout";
    case DosRun::End::kFault:
      return "emulator fault";
    case DosRun::End::kCannotStart:
      return "cannot start";
    case DosRun::End::kBroken:
      return "broken";
  }
  return "?";
}

namespace {

std::optional<std::string> OnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(path == nullptr ? "" : path);
  for (std::string dir; std::getline(dirs, dir, ':');) {
    const fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return std::nullopt;
}

// $MIRVADEX_DOSBOX, or dosbox on the PATH.
std::optional<std::string> DosBoxBinary() {
  // An empty variable counts as unset. A path named here is not checked; if it cannot be executed,
  // that shows as kCannotStart when a run is tried.
  if (const char* named = std::getenv("MIRVADEX_DOSBOX"); named != nullptr && *named != '\0') return named;
  return OnPath("dosbox");
}

const fs::path kRunnerDir = fs::path(MIRVADEX_SOURCE_DIR) / "tests" / "dosx";

// DOSBox's settings for a quick headless run, up to its [autoexec] section.
constexpr std::string_view kDosBoxSettings =
    "[sdl]\noutput=surface\n[dosbox]\nmemsize=4\n[cpu]\ncycles=max\n[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\n[midi]\nmpu401=none\nmididevice=none\n"
    "[dos]\nxms=false\nems=false\numb=false\n[autoexec]\n";

// The letter of a drive of the run's own, for its marks: the first from X
// down that no session uses.
char OwnLetter(const std::vector<DosSession>& sessions) {
  // With C, D and Y in use the answer is X; with X in use as well it is W. The letters of all
  // sessions count, because the drive stays mounted through the whole run.
  std::set<char> used;
  for (const auto& session : sessions) {
    for (const auto& drive : session.drives) used.insert(drive.first);
  }
  char letter = 'X';
  while (used.contains(letter)) --letter;
  return letter;
}

// Holds for 'A' to 'Z' only, so sessions must name their drives in capitals.
char Lower(char letter) { return static_cast<char>(letter - 'A' + 'a'); }

// The lines of every session in turn, each preceded by the mounting of its
// drives (the previous session's taken away first); `target` says what a
// drive mounts.
template <typename Target>
std::vector<std::string> SessionLines(const std::vector<DosSession>& sessions, Target target) {
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    if (i > 0) {
      // The letters are used again for other folders, so the old mounts must go first, and DOS
      // must not be standing on one of them: Z is DOSBox's built-in drive. Each session after the
      // first therefore begins on Z, and its lines must change drive themselves.
      lines.push_back("z:");
      for (const auto& drive : sessions[i - 1].drives)
        lines.push_back(std::string("mount -u ") + Lower(drive.first));
    }
    for (const auto& drive : sessions[i].drives) {
      lines.push_back(std::string("mount ") + Lower(drive.first) + " " + target(i, drive));
    }
    lines.insert(lines.end(), sessions[i].lines.begin(), sessions[i].lines.end());
  }
  return lines;
}

}  // namespace

std::optional<DosBoxCommand> DosBoxCommandFor(const fs::path& box, const std::vector<DosSession>& sessions,
                                              const DosOptions& options) {
  const auto binary = DosBoxBinary();
  if (!binary) return std::nullopt;
  const char own = OwnLetter(sessions);
  const std::string own_drive = std::string(1, own) + ":\\";
  // The stream's destructor writes out and closes the file on return, before the caller can start
  // DOSBox with it.
  std::ofstream conf(box / "dosbox.conf", std::ios::trunc);
  std::string settings(kDosBoxSettings);
  if (options.memory_drivers) {
    // Must match the text in kDosBoxSettings to the letter: if it is not found, replace throws
    // std::out_of_range. The new text may end in a section of its own because [autoexec] comes
    // straight after it.
    constexpr std::string_view kDriversOff = "xms=false\nems=false\numb=false";
    settings.replace(settings.find(kDriversOff), kDriversOff.size(),
                     "xms=true\nems=true\numb=true\n[serial]\nserial1=disabled\nserial2=disabled");
  }
  conf << settings << "mount " << Lower(own) << " \"" << box.string() << "\"\n"
       << "echo started>" << own_drive << "STARTED.TXT\n";
  const auto host_folder = [](std::size_t, const auto& drive) { return "\"" + drive.second.string() + "\""; };
  for (const auto& line : SessionLines(sessions, host_folder)) conf << line << "\n";
  // The full path puts the mark on the run's own drive, whichever drive the lines ended on. The
  // exit then ends DOSBox, without which the run would last until its timeout.
  conf << "echo done>" << own_drive << "DONE.TXT\nexit\n";
  return DosBoxCommand{{*binary, "-conf", (box / "dosbox.conf").string()},
                       {{"SDL_VIDEODRIVER", "dummy"},
                        {"SDL_AUDIODRIVER", "dummy"},
                        {"HOME", box.string()},
                        {"XDG_CONFIG_HOME", box.string()}}};
}

namespace {

// Whether every one of `hung` holds on the host folders of `session`.
bool AllHold(const std::vector<DosFileHolds>& hung, const DosSession& session) {
  // The files are opened afresh at every call, since DOS goes on writing them; one that is not
  // there yet just means not now.
  for (const DosFileHolds& sign : hung) {
    const auto drive = std::find_if(session.drives.begin(), session.drives.end(),
                                    [&](const auto& d) { return d.first == sign.drive; });
    if (drive == session.drives.end()) return false;
    std::ifstream file(drive->second / sign.path, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(file), {});
    // The test for an open file matters when `sign.text` is empty: an empty text is found even in
    // the nothing read from a missing file.
    if (!file.is_open() || text.find(sign.text) == std::string::npos) return false;
  }
  return true;
}

// Debian's DOSBox on the host's folders themselves. It proves it started,
// and that it reached the end of the lines, by files on a drive of its own.
// Lines that hang are seen hanging on those folders, and DOSBox is killed.
// Only a DOSBox that says it cannot start is told so; one that ended before
// its first line without saying why is broken.
DosRun RunDosBox(const std::vector<DosSession>& sessions, const DosOptions& options) {
  DosRun run;
  const test_support::ScratchDirectory box("mirvadex-dosbox-");
  const auto command = DosBoxCommandFor(box.path(), sessions, options);
  if (!command) {
    run.out = "no dosbox";
    return run;
  }
  std::function<bool()> hung;
  // The signs are looked for on the drives of the last session only, so the lines that hang belong
  // there.
  if (!options.hung.empty()) hung = [&] { return AllHold(options.hung, sessions.back()); };
  const Ran ran = RunProgram(command->argv, command->env, box.path(), options.timeout, hung);
  run.out = ran.out;
  const bool reached = fs::exists(box.path() / "STARTED.TXT");
  // The message counts only if no line has run, and not after a timeout, whose status is -1.
  const bool cannot = !reached && ran.status != -1 && ran.out.find(kDosBoxCannotStart) != std::string::npos;
  if (!ran.started || cannot) {
    run.end = DosRun::End::kCannotStart;
    run.out = "dosbox cannot start here (status " + std::to_string(ran.status) + "): " + ran.out;
  } else if (ran.stopped) {
    // Has to come before the test for -1, because a stopped run leaves its status unset too.
    run.end = DosRun::End::kStopped;
  } else if (ran.status == -1) {
    run.end = DosRun::End::kTimeout;
  } else if (ran.status == 0 && fs::exists(box.path() / "DONE.TXT")) {
    // Status 0 alone does not prove that the lines were run through; DONE.TXT is written only
    // after the last of them.
    run.end = DosRun::End::kDone;
  } else {
    run.out =
        "DOS did not reach the end of its lines (status " + std::to_string(ran.status) + ")\n" + ran.out;
  }
  return run;
}

// The runner's exit statuses (tests/dosx/run.mjs).
constexpr int kRunnerDone = 0;
constexpr int kRunnerTimeout = 3;
constexpr int kRunnerFault = 4;
constexpr int kRunnerStopped = 5;
// Retries after the first run, so three runs at most.
constexpr int kFaultRetries = 2;

// The runner's line that tells the fault, without the trap's stack.
std::string FaultLine(const std::string& out) {
  constexpr std::string_view kFault = "run.mjs: emulator fault: ";
  const std::size_t at = out.rfind(kFault);
  if (at == std::string::npos) return "(no word from the runner)";
  // The length runs to the end of that line: a match at 10, with its 25 characters and a line
  // break at 50, leaves 15. Without a line break the count is huge and substr stops at the end of
  // the text.
  return out.substr(at + kFault.size(), out.find('\n', at) - at - kFault.size());
}

// `emulators` under node, over copies of the folders: drive L of session i
// is the copy S<i>L.
DosRun RunEmulators(DosKind kind, const std::vector<DosSession>& sessions, const DosOptions& options) {
  const fs::path runner = options.runner.empty() ? kRunnerDir / "run.mjs" : options.runner;
  std::vector<std::string> argv = {"node",      runner.string(),
                                   "--dos",     kind == DosKind::kJsDosBoxX ? "dosbox-x" : "dosbox",
                                   "--timeout", std::to_string(options.timeout.count())};
  if (options.memory_drivers) argv.push_back("--memory-drivers");
  // Drive C of the first session becomes S0C. The same name serves --copy, --until and the mount
  // lines, so the three must go on sharing this function.
  const auto copy = [](std::size_t i, const auto& drive) { return "S" + std::to_string(i) + drive.first; };
  for (const DosFileHolds& sign : options.hung) {
    argv.push_back("--until");
    argv.push_back(copy(sessions.size() - 1, std::pair{sign.drive, fs::path()}) + "/" + sign.path + "=" +
                   sign.text);
  }
  for (std::size_t i = 0; i < sessions.size(); ++i) {
    for (const auto& drive : sessions[i].drives) {
      argv.push_back("--copy");
      argv.push_back(copy(i, drive) + "=" + drive.second.string());
    }
  }
  argv.push_back("--");
  for (auto& line : SessionLines(sessions, copy)) argv.push_back(std::move(line));

  DosRun run;
  // The runner keeps its own time; this one is for a runner that cannot
  // (a loop in a batch file itself never gives the emulator back to node).
  const auto limit = options.timeout + 60s;
  std::map<std::string, std::string> env;
  // RunProgram hands on nothing but PATH by itself, so this variable has to be passed explicitly.
  if (const char* unguarded = std::getenv("MIRVADEX_DOSX_UNGUARDED"))
    env["MIRVADEX_DOSX_UNGUARDED"] = unguarded;
  for (int attempt = 0; attempt <= kFaultRetries; ++attempt) {
    const Ran ran = RunProgram(argv, env, runner.parent_path(), limit);
    run.out = ran.out;
    if (ran.status == kRunnerFault) {
      ++run.faults;
      std::cerr << DosName(kind) << ": emulator fault " << run.faults << " ("
                << (attempt < kFaultRetries ? "tried again" : "given up") << "): " << FaultLine(ran.out)
                << "\n";
      // Stands if this was the last attempt; otherwise the next one overwrites it, while `faults`
      // keeps the count. Only a fault is tried again.
      run.end = DosRun::End::kFault;
      continue;
    }
    // Here -1 means that RunProgram's longer limit ran out. Any status not listed, such as 127
    // when node cannot be executed, is broken.
    run.end = ran.status == kRunnerDone                          ? DosRun::End::kDone
              : ran.status == kRunnerStopped                     ? DosRun::End::kStopped
              : ran.status == kRunnerTimeout || ran.status == -1 ? DosRun::End::kTimeout
                                                                 : DosRun::End::kBroken;
    break;
  }
  return run;
}

}  // namespace

std::optional<std::string> WhyMissing(DosKind kind) {
  if (kind == DosKind::kDosBox) {
    if (!DosBoxBinary()) return "dosbox is not installed (Debian package dosbox)";
    return std::nullopt;
  }
#ifdef MIRVADEX_SANITIZED_BUILD  // a build setting, not a host: no posix/ file for it
  return "the sanitizer build runs the scenes in DOSBox 0.74 only; the plain build runs them here";
#endif
  if (auto why = WhyNoNode()) return why;
  // The package's own package.json is taken as the sign that it is installed; nothing is loaded to
  // find out.
  if (!fs::exists(kRunnerDir / "node_modules" / "emulators" / "package.json")) {
    return "the npm package emulators is not installed: npm ci in " + kRunnerDir.string() +
           " (tools/test.sh does)";
  }
  return std::nullopt;
}

std::optional<std::string> WhyNoNode() {
  if (!OnPath("node")) return "node is not installed (Debian package nodejs)";
  return std::nullopt;
}

DosRun RunInDos(DosKind kind, const std::vector<DosSession>& sessions, const DosOptions& options) {
  // Every kind but kDosBox goes to the runner, which is told "dosbox" for all but kJsDosBoxX; a
  // new kind needs a choice in both places.
  return kind == DosKind::kDosBox ? RunDosBox(sessions, options) : RunEmulators(kind, sessions, options);
}

}  // namespace mirvadex::e2e
