// RunInDos over the emulators: what each exit status of the runner becomes,
// and which are tried again. A stand-in runner, a node script, ends with the
// statuses it is given, one a start, and counts its starts.
#include "dos_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/scratch.h"

namespace mirvadex::e2e {
namespace {

struct RetryCase {
  const char* name;
  std::vector<int> statuses;  // the runner's, start by start
  DosRun::End end;
  int faults;
  int starts;
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

class DosRetries : public ::testing::TestWithParam<RetryCase> {};

TEST_P(DosRetries, OnlyAnEmulatorFaultIsTriedAgainAndTwiceAtMost) {
  const RetryCase& c = GetParam();
  if (auto why = WhyNoNode()) GTEST_SKIP() << *why;
  const test_support::ScratchDirectory dir("mirvadex-runner-");
  std::string statuses;
  for (const int status : c.statuses) statuses += std::to_string(status) + ",";
  std::ofstream(dir.path() / "runner.mjs")
      << "import fs from 'node:fs';\n"
         "const count = new URL('./starts', import.meta.url);\n"
         "const starts = fs.existsSync(count) ? Number(fs.readFileSync(count, 'utf8')) : 0;\n"
         "fs.writeFileSync(count, String(starts + 1));\n"
         "process.stderr.write('run.mjs: emulator fault: RuntimeError: table index is out of bounds\\n');\n"
         "process.exit(["
      << statuses << "][starts]);\n";
  DosOptions options;
  options.runner = dir.path() / "runner.mjs";
  const DosRun run = RunInDos(DosKind::kJsDosBoxX, {{{{'C', dir.path()}}, {"c:"}}}, options);
  EXPECT_EQ(EndName(run.end), EndName(c.end));
  EXPECT_EQ(run.faults, c.faults);
  std::ifstream starts(dir.path() / "starts");
  int started = 0;
  starts >> started;
  EXPECT_EQ(started, c.starts);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, DosRetries,
    ::testing::Values(RetryCase{"Done", {0}, DosRun::End::kDone, 0, 1},
                      RetryCase{"DoneAfterTwoFaults", {4, 4, 0}, DosRun::End::kDone, 2, 3},
                      RetryCase{"ThreeFaults", {4, 4, 4, 0}, DosRun::End::kFault, 3, 3},
                      RetryCase{"TimeoutNotRetried", {3, 0}, DosRun::End::kTimeout, 0, 1},
                      RetryCase{"StoppedInItsHangNotRetried", {5, 0}, DosRun::End::kStopped, 0, 1},
                      RetryCase{"FaultThenTimeout", {4, 3, 0}, DosRun::End::kTimeout, 1, 2},
                      RetryCase{"RefusedNotRetried", {2, 0}, DosRun::End::kBroken, 0, 1}),
    [](const ::testing::TestParamInfo<RetryCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace mirvadex::e2e
