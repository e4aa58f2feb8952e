// mirvadex: writes an AutoCAD script that freezes or thaws layers in every
// drawing of a directory, and a batch file that starts AutoCAD on it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "batch/batch.h"
#include "batch/check_report.h"
#include "batch/preflight.h"
#include "batch/redo_unsaved.h"
#include "batch/set_swap.h"
#include "dialogue/program.h"
#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/process/processes.h"
#include "platform/run_time_error.h"
#include "platform/terminal/host_pc.h"
#include "version_info.h"
#include "watch/watch.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mirvadex [--per-drawing|--check|--redo-unsaved|--watch|--help|--version]\n"
    "\n"
    "Asks, full screen, whether to freeze or thaw which layers in which drawings,\n"
    "and writes an AutoCAD script file (default C:\\ACAD\\LAYERS.SCR) that opens,\n"
    "changes and closes every drawing, and C:\\DUDU.BAT that starts AutoCAD on it.\n"
    "It never runs AutoCAD. It lists DOS 8.3 names only, one of those that differ in\n"
    "case, none of CON NUL AUX PRN COM1-4 LPT1-3 CLOCK$ EMMXXXX0 MSCD001 (any ext.).\n"
    "\n"
    "Drive X is the host directory named by MIRVADEX_DRIVE_X";
// kUsage goes on after the host's own drives, HostDrivesHelp(), ".", and
// its screen, HostScreenHelp().
constexpr std::string_view kUsageAfterHost =
    "\n"

    "--check reads C:\\DUDU.BAT and the script it names, as DOS sees the drives, and\n"
    "reports each drawing at which the run would stop (missing, too new for DOS, not\n"
    "a drawing, read-only, no backup directory; no ACAD.COM or .EXE), for example\n"
    "  c:\\acad\\projects\\SITE.DWG: read-only: saving it fails\n"
    "It writes nothing. Exit status: 0 nothing found, 1 something found, 2 usage\n"
    "error, 3 the check itself failed (out of memory, say).\n"
    "--per-drawing: one AutoCAD session a drawing, and a DUDU.BAT that resumes;\n"
    "--check tells each drawing's state: not started; started, AutoCAD has not\n"
    "returned yet or did not return (hung, killed or reset); finished and saved, or\n"
    "not saved. --redo-unsaved runs again the drawings not saved and those stopped.\n"
    "--watch [--limit 30m] -- COMMAND runs DOSBox and C:\\DUDU, restarting on a hang.\n";

// The report quotes the script's own bytes, which are code page 437: shown as
// their glyphs, a control character in a hand-edited script cannot reach the
// terminal as one.
void PrintDosLine(std::string_view dos_text, std::FILE* to = stdout) {
  std::string line;
  for (const char c : dos_text) {
    line += mirvadex::platform::Utf8(mirvadex::platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  line += '\n';
  std::fputs(line.c_str(), to);
}

// The exit status of a failure that is not the user's: what went wrong is
// not a finding, and the check's answer is unknown.
constexpr int kInternalFailure = 3;

int Check() {
  using namespace mirvadex;
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  const batch::PreflightReport report =
      batch::CheckBatchRun(dos, [](const std::string& finding) { PrintDosLine(finding); });
  for (const auto& line : batch::ReportLines(report)) PrintDosLine(line);
  return batch::CheckStatus(report);
}

int Run(mirvadex::batch::RunForm form);

int RedoUnsaved() {
  using namespace mirvadex;
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  const batch::RedoOutcome outcome = batch::RedoUnsaved(dos, batch::CheckBatchRun(dos));
  for (const auto& line : outcome.out) PrintDosLine(line);
  std::fflush(stdout);
  for (const auto& line : outcome.errors) PrintDosLine(line, stderr);
  return outcome.status;
}

// Watches the night that COMMAND runs, then reports as --check does.
int Watch(int argc, char** argv) {
  std::vector<std::string> words = mirvadex::platform::ProgramArguments(argc, argv);
  words.erase(words.begin(), words.begin() + 2);
  const mirvadex::watch::Watched watched = mirvadex::watch::WatchNight(words);
  if (watched.report) Check();
  return watched.status;
}

bool KnownOption(std::string_view arg) {
  return arg == "--help" || arg == "--check" || arg == "--version" || arg == "--per-drawing" ||
         arg == "--redo-unsaved";
}

int HandleArguments(int argc, char** argv) {
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--help") {
    std::fputs((std::string(kUsage) + std::string(mirvadex::platform::HostDrivesHelp()) + "." +
                std::string(mirvadex::platform::HostScreenHelp()) + std::string(kUsageAfterHost))
                   .c_str(),
               stdout);
    return 0;
  }
  if (arg == "--watch") return Watch(argc, argv);
  if (argc == 2 && arg == "--check") return Check();
  if (argc == 2 && arg == "--redo-unsaved") return RedoUnsaved();
  if (argc == 2 && arg == "--per-drawing") return Run(mirvadex::batch::RunForm::kPerDrawing);
  if (argc == 2 && arg == "--version") {
    // The commit, where the build knows it, so that a report names what ran.
    const std::string_view commit = MIRVADEX_COMMIT;
    if (commit.empty()) {
      std::printf("mirvadex %s\n", MIRVADEX_VERSION);
    } else {
      std::printf("mirvadex %s (%s)\n", MIRVADEX_VERSION, MIRVADEX_COMMIT);
    }
    return 0;
  }
  // Name the argument that is wrong: the first unknown one, else the one
  // after a single option.
  const char* unexpected = KnownOption(arg) ? argv[2] : argv[1];
  std::fprintf(stderr, "mirvadex: unexpected argument '%s' (see --help)\n", unexpected);
  return 2;
}

int Run(mirvadex::batch::RunForm form) {
  using namespace mirvadex;
  const char* term = std::getenv("TERM");
  if (auto problem = platform::TerminalProblem(STDIN_FILENO, STDOUT_FILENO, term != nullptr ? term : "")) {
    std::fprintf(stderr, "mirvadex: %s\n", problem->c_str());
    return 1;
  }
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  // Either form replaces C:\DUDU.BAT, which DOS must not be running: said
  // before the dialogue, which would only end in 55.
  if (const auto running = batch::SetBeingRun(dos, batch::SetRunBy(dos))) {
    std::fprintf(stderr, "mirvadex: %s", batch::RunningSetMessage(*running).c_str());
    return 1;
  }
  const auto host = platform::MakeHostPc(platform::TerminalOptions::FromEnvironment());
  try {
    dialogue::Program program(host->pc(), dos);
    program.variables().Form = form;
    program.MainSequence();
  } catch (const platform::ProgramEnd& end) {
    host->Restore();
    return end.status();
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return argc > 1 ? HandleArguments(argc, argv) : Run(mirvadex::batch::RunForm::kWholeRun);
  } catch (const std::bad_alloc&) {
    std::fputs("mirvadex: internal failure: out of memory\n", stderr);
    return kInternalFailure;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirvadex: internal failure: %s\n", e.what());
    return kInternalFailure;
  }
}
