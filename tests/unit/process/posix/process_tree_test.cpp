// The process part with real children: a shell and the processes it starts.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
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

bool Alive(long pid) { return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH; }

class ProcessTreeTest : public ::testing::Test {
 protected:
  std::unique_ptr<ProcessTree> Shell(const std::string& script) {
    return processes_->Start({"sh", "-c", script}, output());
  }
  std::filesystem::path output() const { return scratch_.path() / "out.txt"; }
  std::filesystem::path pid_file() const { return scratch_.path() / "pid"; }
  std::string Read(const std::filesystem::path& file) const {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // The number a child wrote once it is there, waited for.
  std::optional<long> WrittenPid() const {
    for (auto give_up = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < give_up;) {
      const std::string text = Read(pid_file());
      if (text.ends_with('\n')) return std::stol(text);
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }

  test_support::ScratchDirectory scratch_{"mirvadex-process"};
  std::unique_ptr<Processes> processes_ = MakeProcesses();
};

TEST_F(ProcessTreeTest, EndingTheTreeLeavesNeitherTheCommandNorItsGrandchild) {
  // The grandchild says so when the polite end reaches it, once it is ready
  // to hear it.
  const auto tree = Shell(
      "sh -c 'trap \"echo ended politely; exit 0\" TERM; echo $$ >\"$0\"; "
      "while :; do sleep 1; done' '" +
      pid_file().string() + "' & wait");
  const auto grandchild = WrittenPid();
  ASSERT_TRUE(grandchild);
  EXPECT_EQ(tree->Wait(50ms), Waited::kTimedOut);
  EXPECT_TRUE(tree->End(5s));
  EXPECT_FALSE(Alive(tree->Id()));
  EXPECT_FALSE(Alive(*grandchild));
  EXPECT_NE(Read(output()).find("ended politely\n"), std::string::npos) << Read(output());
  EXPECT_EQ(tree->ExitStatus(), 128 + SIGTERM);
  EXPECT_EQ(tree->Wait(10s), Waited::kEnded);
  EXPECT_TRUE(tree->End(5s)) << "a second end is nothing more";
}

TEST_F(ProcessTreeTest, ATreeThatIgnoresThePoliteEndIsKilledAfterTheGrace) {
  const auto tree = Shell("trap '' TERM; (trap '' TERM; sleep 60) & echo $! >'" + pid_file().string() +
                          "'; while :; do sleep 1; done");
  const auto grandchild = WrittenPid();
  ASSERT_TRUE(grandchild);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(tree->End(300ms));
  EXPECT_GE(std::chrono::steady_clock::now() - before, 300ms);
  EXPECT_FALSE(Alive(*grandchild));
  EXPECT_EQ(tree->ExitStatus(), 128 + SIGKILL);
}

TEST_F(ProcessTreeTest, ACommandThatEndsByItselfGivesItsStatusAndItsOutputAndEndsWhatItLeft) {
  const auto tree =
      Shell("echo said; echo complained >&2; sleep 60 & echo $! >'" + pid_file().string() + "'; exit 3");
  EXPECT_EQ(tree->Wait(10s), Waited::kEnded);
  EXPECT_EQ(tree->ExitStatus(), 3);
  const auto left_behind = WrittenPid();
  ASSERT_TRUE(left_behind);
  EXPECT_TRUE(Alive(*left_behind));
  EXPECT_TRUE(tree->End(5s));
  EXPECT_FALSE(Alive(*left_behind));
  // Appended: a second command's output follows the first's.
  EXPECT_EQ(Shell("read line || echo nothing to read")->Wait(10s), Waited::kEnded);
  EXPECT_EQ(Read(output()), "said\ncomplained\nnothing to read\n");
}

TEST_F(ProcessTreeTest, AnInterruptEndsTheWaitAtOnce) {
  const auto tree = Shell("sleep 60");
  std::thread user([] {
    std::this_thread::sleep_for(100ms);
    ::kill(::getpid(), SIGINT);
  });
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(tree->Wait(30s), Waited::kInterrupted);
  user.join();
  EXPECT_LT(std::chrono::steady_clock::now() - before, 10s);
  EXPECT_TRUE(processes_->Interrupted());
  EXPECT_TRUE(tree->End(5s));
}

TEST_F(ProcessTreeTest, ACommandThatCannotStartSaysWhy) {
  try {
    processes_->Start({"mirvadex-no-such-program"}, output());
    FAIL() << "started";
  } catch (const std::system_error& error) {
    EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
    EXPECT_NE(std::string(error.what()).find("mirvadex-no-such-program"), std::string::npos);
  }
  EXPECT_THROW(processes_->Start({"true"}, scratch_.path() / "no-dir" / "out.txt"), std::system_error);
}

TEST_F(ProcessTreeTest, AppendingMakesTheFileThenAddsToIt) {
  AppendToFile(scratch_.path() / "log", "one\r\n");
  AppendToFile(scratch_.path() / "log", "two\r\n");
  EXPECT_EQ(Read(scratch_.path() / "log"), "one\r\ntwo\r\n");
  EXPECT_THROW(AppendToFile(scratch_.path() / "no-dir" / "log", "x"), std::system_error);
}

}  // namespace
}  // namespace mirvadex::platform
