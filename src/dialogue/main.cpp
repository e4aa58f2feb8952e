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

#include "batch/batch.h"
#include "batch/file_formats.h"
#include "batch/preflight.h"
#include "batch/set_swap.h"
#include "dialogue/program.h"
#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/file_facts.h"
#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"
#include "platform/terminal/host_pc.h"
#include "version_info.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mirvadex [--per-drawing | --check | --redo-unsaved | --help | --version]\n"
    "\n"
    "Asks, full screen, whether to freeze or thaw which layers in which drawings,\n"
    "and writes an AutoCAD script file (default C:\\ACAD\\LAYERS.SCR) that opens,\n"
    "changes and closes every drawing, and C:\\DUDU.BAT that starts AutoCAD on it.\n"
    "It never runs AutoCAD. It lists DOS 8.3 names only, one of those that differ in\n"
    "case, none of CON NUL AUX PRN COM1-4 LPT1-3 CLOCK$ EMMXXXX0 MSCD001 (any ext.).\n"
    "\n"
    "Drive X is the host directory named by MIRVADEX_DRIVE_X";
// kUsage goes on after the host's own drives, HostDrivesHelp().
constexpr std::string_view kUsageAfterDrives =
    ". Needs a terminal of at least 80 x 25. Every setting (NO_COLOR,\n"
    "ESCDELAY, ...) and what each error number means: man mirvadex.\n"
    "Ctrl-C or Ctrl-Break (Ctrl-Alt-C; Pause in kitty) at a prompt ends the program.\n"
    "\n"

    "--check reads C:\\DUDU.BAT and the script it names, as DOS sees the drives,\n"
    "and reports every drawing at which the unattended run would stop: missing,\n"
    "too new for DOS, not a drawing, read-only, or a backup directory missing.\n"
    "It writes nothing. Exit status: 0 nothing found, 1 something found, 2 usage\n"
    "error, 3 the check itself failed (out of memory, say). For example:\n"
    "  $ mirvadex --check\n"
    "  c:\\acad\\projects\\SITE.DWG: read-only: saving it fails\n"
    "  c:\\acad\\projects\\TOWER.DWG: missing: DOS finds no such file\n"
    "  5 drawings checked, 2 findings\n"
    "--per-drawing: one AutoCAD session a drawing, and a DUDU.BAT that resumes;\n"
    "--check tells how far it got; --redo-unsaved runs the drawings not saved again.\n";

// The report quotes the script's own bytes, which are code page 437: shown as
// their glyphs, a control character in a hand-edited script cannot reach the
// terminal as one.
void PrintDosLine(std::string_view prefix, std::string_view dos_text) {
  std::string line(prefix);
  for (const char c : dos_text) {
    line += mirvadex::platform::Utf8(mirvadex::platform::Cp437ToUnicode(static_cast<std::uint8_t>(c)));
  }
  line += '\n';
  std::fputs(line.c_str(), stdout);
}

// The exit status of a failure that is not the user's: what went wrong is
// not a finding, and the check's answer is unknown.
constexpr int kInternalFailure = 3;

int Check() {
  using namespace mirvadex;
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  const batch::PreflightReport report =
      batch::CheckBatchRun(dos, [](const std::string& finding) { PrintDosLine("", finding); });
  for (const auto& drawing : report.progress) PrintDosLine("", batch::ProgressLine(drawing));
  for (const auto& line : report.notes) PrintDosLine("note: ", line);
  if (!report.progress.empty()) {
    for (const auto& line : batch::ProgressSummary(report)) PrintDosLine("", line);
  }
  PrintDosLine("", batch::SummaryLine(report));
  return report.finding_count == 0 && batch::Unfinished(report) == 0 ? 0 : 1;
}

int Run(mirvadex::batch::RunForm form);

// Sets the drawings whose AutoCAD session ended without saving them (and
// those stopped part-way) back to "to do", so that the next start of
// C:\DUDU runs just those again. In the earlier form of the batch file, the
// "done" marker is removed.
bool RedoMarker(mirvadex::platform::Dos& dos, const mirvadex::batch::PreflightReport& report,
                const mirvadex::batch::DrawingProgress& drawing) {
  using namespace mirvadex;
  using State = batch::DrawingProgress::State;
  const bool earlier = report.set_form == batch::SetForm::kEarlier;
  const bool stopped = drawing.state == State::kStopped &&
                       drawing.marker.ends_with(batch::ExtensionOf(batch::Marker::kStopped));
  if (drawing.state != State::kNotSaved && !(stopped && !earlier)) return false;
  try {
    if (earlier) {
      dos.DeleteFile(drawing.marker);
    } else {
      dos.RenameFile(drawing.marker, batch::MarkerName(drawing.marker, batch::Marker::kToDo));
    }
  } catch (const platform::RunTimeError& error) {
    PrintDosLine("", drawing.marker + ": cannot be " + (earlier ? "removed: " : "renamed: ") +
                         std::string(platform::ErrorText(error.number())));
    return false;
  }
  PrintDosLine("run again: ", drawing.drawing);
  return true;
}

int RedoUnsaved() {
  using namespace mirvadex;
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  const batch::PreflightReport report = batch::CheckBatchRun(dos);
  if (!report.per_drawing) {
    const bool missing = platform::Examine(dos, batch::kBatchFile).kind != platform::FileFacts::Kind::kFile;
    std::fputs(missing ? "mirvadex: there is no C:\\DUDU.BAT: run mirvadex --per-drawing first\n"
                       : "mirvadex: C:\\DUDU.BAT is not a per-drawing run (see mirvadex --per-drawing)\n",
               stderr);
    return 1;
  }
  long changed = 0;
  for (const auto& drawing : report.progress) {
    if (RedoMarker(dos, report, drawing)) ++changed;
  }
  PrintDosLine("", batch::RedoLine(changed, report.set_form));
  return 0;
}

bool KnownOption(std::string_view arg) {
  return arg == "--help" || arg == "--check" || arg == "--version" || arg == "--per-drawing" ||
         arg == "--redo-unsaved";
}

int HandleArguments(int argc, char** argv) {
  const std::string_view arg = argv[1];
  if (argc == 2 && arg == "--help") {
    std::fputs((std::string(kUsage) + std::string(mirvadex::platform::HostDrivesHelp()) +
                std::string(kUsageAfterDrives))
                   .c_str(),
               stdout);
    return 0;
  }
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
