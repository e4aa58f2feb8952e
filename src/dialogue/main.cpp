// mirvadex: writes an AutoCAD script that freezes or thaws layers in every
// drawing of a directory, and a batch file that starts AutoCAD on it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>

#include "batch/preflight.h"
#include "dialogue/program.h"
#include "platform/cp437.h"
#include "platform/dos/dos.h"
#include "platform/dos/host_files.h"
#include "platform/run_time_error.h"
#include "platform/terminal/host_pc.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: mirvadex [--check | --help | --version]\n"
    "\n"
    "Asks, full screen, whether to freeze or thaw which layers in which drawings,\n"
    "and writes an AutoCAD script file (default C:\\ACAD\\LAYERS.SCR) that opens,\n"
    "changes and closes every drawing, and C:\\DUDU.BAT that starts AutoCAD on it.\n"
    "It never runs AutoCAD itself. It lists DOS 8.3 names only, one of names that\n"
    "differ in case, none of CON NUL AUX PRN COM1-4 LPT1-3 CLOCK$ (with any ext.).\n"
    "\n"
    "Drive X is the host directory named by MIRVADEX_DRIVE_X";
// kUsage goes on after the host's own drives, HostDrivesHelp().
constexpr std::string_view kUsageAfterDrives =
    ". Needs a terminal of at least 80 x 25. NO_COLOR: monochrome display;\n"
    "MIRVADEX_NO_PACING: the opening window at once; ESCDELAY: Esc's wait (ms, 20).\n"
    "Ctrl-C or Ctrl-Break (Ctrl-Alt-C; Pause in kitty) at a prompt ends the program.\n"
    "\n"

    "--check reads C:\\DUDU.BAT and the script it names, as DOS sees the drives,\n"
    "and reports every drawing at which the unattended run would stop: missing,\n"
    "saved by a release no DOS release opens, not a drawing, read-only, or a\n"
    "backup directory missing. It writes nothing; exit status 0 when nothing was\n"
    "found, 1 when something was, 2 for a usage error. For example:\n"
    "\n"
    "  $ mirvadex --check\n"
    "  c:\\acad\\projects\\SITE.DWG: read-only: saving it fails\n"
    "  c:\\acad\\projects\\NOTES.DWG: not a drawing: no DWG version code at its start\n"
    "  c:\\acad\\projects\\TOWER.DWG: missing: DOS finds no such file\n"
    "  5 drawings checked, 3 findings\n";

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

int Check() {
  using namespace mirvadex;
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  const batch::PreflightReport report = batch::CheckBatchRun(dos);
  for (const auto& line : report.findings) PrintDosLine("", line);
  for (const auto& line : report.notes) PrintDosLine("note: ", line);
  PrintDosLine("", batch::SummaryLine(report));
  return report.findings.empty() ? 0 : 1;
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
  if (argc == 2 && arg == "--version") {
    std::printf("mirvadex %s\n", MIRVADEX_VERSION);
    return 0;
  }
  std::fprintf(stderr, "mirvadex: unexpected argument '%s' (see --help)\n", argv[1]);
  return 2;
}

int Run() {
  using namespace mirvadex;
  const char* term = std::getenv("TERM");
  if (auto problem = platform::TerminalProblem(STDIN_FILENO, STDOUT_FILENO, term != nullptr ? term : "")) {
    std::fprintf(stderr, "mirvadex: %s\n", problem->c_str());
    return 1;
  }
  platform::Dos dos(platform::DriveMap::FromEnvironment(std::filesystem::current_path()));
  const auto host = platform::MakeHostPc(platform::TerminalOptions::FromEnvironment());
  try {
    dialogue::Program program(host->pc(), dos);
    program.MainSequence();
  } catch (const platform::ProgramEnd& end) {
    host->Restore();
    return end.status();
  }
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return argc > 1 ? HandleArguments(argc, argv) : Run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mirvadex: %s\n", e.what());
    return 1;
  }
}
