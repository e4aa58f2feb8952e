// A whole watched night through Windows' own process calls (wine): the
// stand-in command (tests/unit/process/windows/standin) renames a real set's
// markers as C:\DUDU does and hangs on the drawing HANG.TXT names.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "../scratch_set.h"
#include "platform/process/processes.h"
#include "watch/drive_progress.h"
#include "watch/night.h"

namespace mirvadex::watch {
namespace {

using namespace std::chrono_literals;

std::string StandIn() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  return (std::filesystem::path(self).parent_path() / "process_standin.exe").string();
}

bool Alive(long pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

struct Told : NightOutput {
  void Event(const NightEvent& event) override { text += event.text + "\n"; }
  void Progress(const std::string&) override {}
  std::string text;
};

class NightOnWindows : public testing::ScratchSet {};

TEST_F(NightOnWindows, AHungDrawingEndsTheJobAndTheCommandStartedAgainGoesOn) {
  Put("ACAD/HANG.TXT", "c:\\acad\\projects\\PLAN2\r\n");
  DriveProgress drive(dos_);
  const auto processes = platform::MakeProcesses();
  Told told;
  Night night(*processes, drive, told,
              {{2s, {StandIn(), "dudu", folder().string(), (root_.path() / "ACAD" / "PROJECTS").string()}},
               root_.path() / "DUDU.OUT",
               "C:\\DUDU.OUT",
               // wine's console passes no Ctrl-Break on: the polite end only waits.
               500ms});
  EXPECT_EQ(night.Run(), NightEnd::kNothingLeft) << told.text;
  EXPECT_EQ(night.restarts(), 1) << told.text;
  using enum DrawingState;
  EXPECT_EQ(States(drive), (std::vector{kDone, kStopped, kDone})) << told.text;
  EXPECT_FALSE(std::filesystem::exists(folder() / "RUNNING.NOW"));
  const std::regex started(R"(process (\d+)\))");
  int commands = 0;
  for (std::sregex_iterator it(told.text.begin(), told.text.end(), started), end; it != end;
       ++it, ++commands) {
    EXPECT_FALSE(Alive(std::stol((*it)[1]))) << (*it)[0];
  }
  EXPECT_EQ(commands, 2) << told.text;
}

}  // namespace
}  // namespace mirvadex::watch
