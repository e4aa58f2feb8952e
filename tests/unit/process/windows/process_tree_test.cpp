// The process part with real children under Windows (wine): a stand-in
// command, tests/unit/process/windows/standin, and what it starts.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>

#include "platform/process/processes.h"
#include "support/scratch.h"

namespace mirvadex::platform {
namespace {

using namespace std::chrono_literals;
using Waited = ProcessTree::Waited;

bool Alive(long pid) {
  const HANDLE process = ::OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
  if (process == nullptr) return false;
  const bool running = ::WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
  ::CloseHandle(process);
  return running;
}

// The stand-in, built beside this test program.
std::string StandIn() {
  wchar_t self[MAX_PATH];
  ::GetModuleFileNameW(nullptr, self, MAX_PATH);
  const auto path = std::filesystem::path(self).parent_path() / "process_standin.exe";
  return path.string();
}

// wine's GenerateConsoleCtrlEvent reaches no process group (wine 8.0).
bool UnderWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class ProcessTreeTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProcessTree> StandInDoing(std::vector<std::string> words) {
    words.insert(words.begin(), StandIn());
    return processes_->Start(words, output());
  }
  std::filesystem::path output() const { return scratch_.path() / "out.txt"; }
  std::string pid_file() const { return (scratch_.path() / "pid").string(); }
  static std::string Read(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::optional<long> WrittenPid() const {
    for (auto give_up = std::chrono::steady_clock::now() + 30s; std::chrono::steady_clock::now() < give_up;) {
      const std::string text = Read(pid_file());
      if (text.ends_with('\n')) return std::stol(text);
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  test_support::ScratchDirectory scratch_{"mirvadex-process"};
  std::unique_ptr<Processes> processes_ = MakeProcesses();
};

TEST_F(ProcessTreeTest, EndingTheJobLeavesNeitherTheCommandNorItsGrandchild) {
  const auto tree = StandInDoing({"tree", pid_file()});
  const auto grandchild = WrittenPid();
  ASSERT_TRUE(grandchild);
  EXPECT_EQ(tree->Wait(50ms), Waited::kTimedOut);
  EXPECT_TRUE(tree->End(500ms));
  EXPECT_FALSE(Alive(tree->Id()));
  EXPECT_FALSE(Alive(*grandchild));
  EXPECT_EQ(tree->Wait(10s), Waited::kEnded);
  EXPECT_TRUE(tree->ExitStatus());
}

// Whether a program here can open a window: wine without an X display
// cannot.
bool CanOpenWindows() {
  WNDCLASSW type{};
  type.lpfnWndProc = ::DefWindowProcW;
  type.hInstance = ::GetModuleHandleW(nullptr);
  type.lpszClassName = L"MirvadexProbe";
  ::RegisterClassW(&type);
  const HWND window = ::CreateWindowExW(0, type.lpszClassName, L"probe", WS_OVERLAPPEDWINDOW, 0, 0, 10, 10,
                                        nullptr, nullptr, type.hInstance, nullptr);
  if (window == nullptr) return false;
  ::DestroyWindow(window);
  return true;
}

TEST_F(ProcessTreeTest, APoliteEndClosesTheWindowFirst) {
  if (!CanOpenWindows()) GTEST_SKIP() << "no program can open a window here (wine without an X display)";
  const auto tree = StandInDoing({"window", pid_file()});
  ASSERT_TRUE(WrittenPid());
  EXPECT_TRUE(tree->End(10s));
  EXPECT_EQ(tree->ExitStatus(), 0);
  EXPECT_EQ(Read(output()), "closed politely\r\n");
}

TEST_F(ProcessTreeTest, APoliteEndBreaksAConsoleProgramFirst) {
  if (UnderWine()) GTEST_SKIP() << "wine's GenerateConsoleCtrlEvent reaches no process group";
  const auto tree = StandInDoing({"polite", pid_file()});
  ASSERT_TRUE(WrittenPid());
  EXPECT_TRUE(tree->End(10s));
  EXPECT_EQ(tree->ExitStatus(), 0);
  EXPECT_EQ(Read(output()), "asked politely\r\n");
}

TEST_F(ProcessTreeTest, AStubbornTreeIsEndedAfterTheGrace) {
  const auto tree = StandInDoing({"stubborn", pid_file()});
  const auto grandchild = WrittenPid();
  ASSERT_TRUE(grandchild);
  EXPECT_TRUE(tree->End(300ms));
  EXPECT_FALSE(Alive(*grandchild));
  EXPECT_EQ(tree->ExitStatus(), 1);
}

TEST_F(ProcessTreeTest, ACommandThatEndsByItselfGivesItsStatusAndItsOutputAndEndsWhatItLeft) {
  const auto tree = StandInDoing({"exit", pid_file(), "3"});
  EXPECT_EQ(tree->Wait(30s), Waited::kEnded);
  EXPECT_EQ(tree->ExitStatus(), 3);
  const auto left_behind = WrittenPid();
  ASSERT_TRUE(left_behind);
  EXPECT_TRUE(Alive(*left_behind));
  EXPECT_TRUE(tree->End(500ms));
  EXPECT_FALSE(Alive(*left_behind));
  EXPECT_EQ(Read(output()), "said\r\ncomplained\r\n");
}

TEST_F(ProcessTreeTest, ACommandThatCannotStartSaysWhy) {
  EXPECT_THROW(processes_->Start({"mirvadex-no-such-program"}, output()), std::system_error);
}

TEST_F(ProcessTreeTest, AppendingMakesTheFileThenAddsToIt) {
  AppendToFile(scratch_.path() / "log", "one\r\n");
  AppendToFile(scratch_.path() / "log", "two\r\n");
  EXPECT_EQ(Read(scratch_.path() / "log"), "one\r\ntwo\r\n");
}

}  // namespace
}  // namespace mirvadex::platform
