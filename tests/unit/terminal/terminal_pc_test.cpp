/*
 * Exercises TerminalPc through a pseudo-terminal pair that the test opens and sizes itself.
 * Keystrokes and window sizes go in at the master, while the drawn bytes are read back there and
 * the line modes are read from the slave. Most tests build a TerminalPc, drain the start-up
 * output, cause one event such as a key, a signal or a hang-up, and then look at what was written
 * since. Endings and stops run in a forked child that shares the pair with the parent. The
 * remaining tests need no running TerminalPc: they check the start-up complaints, the environment
 * options and which TERM names have colours.
 */
#include "platform/terminal/terminal_pc.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <exception>
#include <string>

#include "platform/run_time_error.h"

namespace mirvadex::platform {
namespace {

// A pseudo-terminal pair: the program's side (slave) and the terminal
// emulator's side (master), 80 x 25 in cooked mode.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    // The master must be granted and unlocked before the slave can be opened. An early return
    // leaves slave_ at -1, so ok() is false, and the destructor still closes the master.
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    // O_NOCTTY keeps the slave from becoming the controlling terminal, so a resize does not signal
    // the test run; the tests raise SIGWINCH themselves.
    slave_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    Resize(80, 25);
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::tcgetattr(slave_, &cooked_);
  }
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    CloseMaster();
  }
  bool ok() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  const termios& cooked() const { return cooked_; }

  void Resize(int cols, int rows) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(cols);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  void Type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has written so far.
  std::string Output() const {
    std::string out;
    char buffer[8192];
    for (;;) {
      pollfd fd{master_, POLLIN, 0};
      // The loop stops after 50 ms of silence. A hang-up also wakes poll, and then a read result
      // of 0 or less ends it.
      if (::poll(&fd, 1, 50) <= 0) break;
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave_, &modes);
    return modes;
  }
  // Setting master_ to -1 lets a test hang up early without the destructor closing the descriptor
  // a second time.
  void CloseMaster() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  termios cooked_{};
};

// Line editing, echo, signal keys, flow control and output processing must be off, and a read must
// return as soon as one byte is there.
bool IsRaw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | IXON | IXOFF)) == 0 &&
         (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

// c_cc is not compared, so VMIN and VTIME are not part of the answer.
bool SameModes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag && a.c_cflag == b.c_cflag;
}

TerminalOptions Unpaced() {
  TerminalOptions options;
  options.pacing = false;
  return options;
}

class TerminalPcTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping here also keeps the test body from running.
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  }
  Pty pty;
};

TEST_F(TerminalPcTest, RawWhileRunningAndRestoredAfterwards) {
  {
    TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
    EXPECT_TRUE(IsRaw(pty.Modes()));
    const std::string start = pty.Output();
    EXPECT_NE(start.find("\x1b[>1u"), std::string::npos);
    EXPECT_NE(start.find("\x1b[?25l"), std::string::npos);
    terminal.pc().display.SetCursorPosition(7, 12);
    terminal.Restore();
    EXPECT_TRUE(SameModes(pty.Modes(), pty.cooked()));
    const std::string out = pty.Output();
    // The end of a synchronized update goes out before the cursor is placed and shown, so a
    // terminal still holding back output shows it again. The cursor ends at row 7, column 12,
    // where the program put it.
    EXPECT_TRUE(out.ends_with("\x1b[?2026l\x1b[0m\x1b[7;12H\x1b[0 q\x1b[?25h"))
        << out.substr(out.size() - 40);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    terminal.Restore();  // again: nothing more
    EXPECT_EQ(pty.Output(), "");
  }
  EXPECT_EQ(pty.Output(), "");  // the destructor has nothing left to do
}

TEST_F(TerminalPcTest, ReadKeyShowsTheScreenThenDecodesTypedKeys) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  Pc& pc = terminal.pc();
  pc.video.Put(1, 1, Cell{'M', 0x03});
  // One write carries \x1b[1;5D for Ctrl+Left, the letter a, and a lone Esc, which could also
  // start another sequence and is therefore decided by the timeout.
  pty.Type("\x1b[1;5Da\x1b");
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Extended(scan::kCtrlLeft));
  EXPECT_NE(pty.Output().find("M"), std::string::npos);
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Char('a'));
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Char(27));  // after the Esc timeout
  EXPECT_FALSE(pc.keyboard.KeyWaiting());
  pty.Type("xyz");
  pollfd input{pty.slave(), POLLIN, 0};
  // Without this wait KeyWaiting could be asked before the bytes have arrived.
  ASSERT_EQ(::poll(&input, 1, 5000), 1);
  ASSERT_TRUE(pc.keyboard.KeyWaiting());
  pc.keyboard.FlushBuffer();
  EXPECT_FALSE(pc.keyboard.KeyWaiting());
}

TEST_F(TerminalPcTest, CharacterCodePage437LacksBeeps) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  pty.Output();
  // The first three bytes are the UTF-8 euro sign; ReadKey passes over it and returns b. The
  // string is in two pieces because \xac followed by b would be read as one longer hex escape.
  pty.Type(
      "\xe2\x82\xac"
      "b");
  EXPECT_EQ(terminal.pc().keyboard.ReadKey(), Key::Char('b'));
  terminal.pc().display.Flush();
  EXPECT_NE(pty.Output().find('\a'), std::string::npos);
}

TEST_F(TerminalPcTest, InputThatHasGoneEndsTheProgram) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  // Closing the master hangs up the slave, so no further key can come and waiting for one would
  // have no end.
  pty.CloseMaster();
  EXPECT_THROW(terminal.pc().keyboard.ReadKey(), ProgramEnd);
}

TEST_F(TerminalPcTest, TooSmallShowsANoticeAndGrowingRedraws) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  Pc& pc = terminal.pc();
  pc.display.Flush();
  pty.Output();
  pty.Resize(60, 20);
  ::raise(SIGWINCH);
  // Goes into video memory although the notice takes the screen; the redraw after growing brings
  // it out.
  pc.video.Put(2, 2, Cell{'Q', 0x07});
  pc.display.Flush();
  std::string out = pty.Output();
  EXPECT_NE(out.find("Mirvadex needs a terminal of at least 80 x 25"), std::string::npos);
  EXPECT_EQ(out.find('Q'), std::string::npos);
  pty.Resize(100, 30);
  ::raise(SIGWINCH);
  pc.display.Flush();
  out = pty.Output();
  EXPECT_NE(out.find('Q'), std::string::npos);
  EXPECT_GE(std::count(out.begin(), out.end(), ' '), 1999);  // every cell again
}

TEST_F(TerminalPcTest, ResumingPutsRawModeBackAndRedraws) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  terminal.pc().display.Flush();
  pty.Output();
  ::tcsetattr(pty.slave(), TCSANOW, &pty.cooked());  // as a shell leaves it after a stop
  ::raise(SIGCONT);
  // The SIGCONT handler has run by the time raise returns, so raw mode must be back before the
  // next flush.
  EXPECT_TRUE(IsRaw(pty.Modes()));
  terminal.pc().display.Flush();
  const std::string out = pty.Output();
  EXPECT_GE(std::count(out.begin(), out.end(), ' '), 2000);
  EXPECT_EQ(out.find("\x1b[>1u"), std::string::npos);  // never popped, so not pushed twice
}

TEST_F(TerminalPcTest, FatalEndsRestoreTheTerminalAndStillDie) {
  struct Ending {
    const char* name;
    void (*act)();
    int signal;
  };
  const Ending kEndings[] = {
      {"a signal from outside", [] { ::raise(SIGTERM); }, SIGTERM},
      {"an uncaught exception", [] { std::terminate(); }, SIGABRT},
  };
  for (const Ending& ending : kEndings) {
    SCOPED_TRACE(ending.name);
    // The child builds its own TerminalPc and dies with it, while the parent keeps the pair open
    // to read the modes and output afterwards.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
      terminal.pc().display.SetCursorPosition(20, 5);
      terminal.pc().display.Flush();
      ending.act();
      ::_exit(3);  // not reached
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The status must name the signal itself, so that whoever waits for the program still learns
    // how it died.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal) << status;
    EXPECT_TRUE(SameModes(pty.Modes(), pty.cooked()));
    EXPECT_TRUE(pty.Output().ends_with("\x1b[20;5H\x1b[0 q\x1b[?25h"));
    ::tcsetattr(pty.slave(), TCSANOW, &pty.cooked());
  }
}

TEST_F(TerminalPcTest, StopRestoresTheTerminalAndGoingOnIsRawAgain) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A new session is an orphaned process group: the kernel discards the
    // stop itself, so the run goes straight on as after SIGCONT.
    ::setsid();
    TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
    terminal.pc().display.Flush();
    ::raise(SIGTSTP);
    // Read right after the stop and before the next flush, so going on must by itself have set raw
    // mode.
    const bool raw = IsRaw(pty.Modes());
    terminal.pc().display.Flush();
    ::_exit(raw ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = pty.Output();
  // The child leaves by _exit, without running destructors, so this sequence comes from the stop.
  const auto restored = out.find("\x1b[<u\x1b[?2026l\x1b[0m\x1b[1;1H\x1b[0 q\x1b[?25h");
  ASSERT_NE(restored, std::string::npos);
  EXPECT_NE(out.find("\x1b[>1u", restored), std::string::npos);  // asked for again on going on
}

TEST(TerminalProblem, NamesWhatIsWrong) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // The pipe stands for something that is not a terminal; with both ends wrong, the input is the
  // one reported.
  EXPECT_EQ(TerminalProblem(fds[0], fds[1]), "standard input is not a terminal");
  Pty pty;
  if (pty.ok()) {
    EXPECT_EQ(TerminalProblem(pty.slave(), fds[1]), "standard output is not a terminal");
    EXPECT_EQ(TerminalProblem(pty.slave(), pty.slave()), std::nullopt);
    pty.Resize(79, 40);
    EXPECT_EQ(TerminalProblem(pty.slave(), pty.slave()),
              "the terminal is 79 x 40; mirvadex needs at least 80 x 25");
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalOptions, ComeFromTheEnvironment) {
  ::setenv("MIRVADEX_NO_PACING", "1", 1);
  ::setenv("NO_COLOR", "", 1);
  // MIRVADEX_NO_PACING turns pacing off; once it is unset below, pacing is on by default.
  TerminalOptions options = TerminalOptions::FromEnvironment();
  EXPECT_FALSE(options.pacing);
  EXPECT_FALSE(options.monochrome);  // set but empty does not count
  ::unsetenv("MIRVADEX_NO_PACING");
  ::setenv("NO_COLOR", "yes", 1);
  options = TerminalOptions::FromEnvironment();
  EXPECT_TRUE(options.pacing);
  EXPECT_TRUE(options.monochrome);
  ::unsetenv("NO_COLOR");
}

TEST(TerminalPcMonochrome, HasTheMonochromeAdapter) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP();
  TerminalOptions options = Unpaced();
  options.monochrome = true;
  TerminalPc terminal(options, pty.slave(), pty.slave());
  EXPECT_EQ(terminal.pc().video.segment(), VideoMemory::kMonoSegment);
  // Bits 4 and 5 of the BIOS equipment word, both set, mean a monochrome display. The CRT
  // controller base 0x3B4 goes with it, where a colour adapter has 0x3D4.
  EXPECT_EQ(terminal.pc().bios.ReadByte(BiosDataArea::kEquipmentOffset) & 0x30, 0x30);
  EXPECT_EQ(terminal.pc().bios.ReadWord(BiosDataArea::kCrtBaseOffset), 0x3B4);
}

// Suffixes matter as well as names: linux has colours and linux-m has none. An empty name counts
// as having none.
TEST(TermHasColours, DumbMonoAndPlainVtTerminalsHaveNone) {
  for (const char* term : {"xterm-256color", "xterm", "screen", "tmux-256color", "linux", "rxvt-unicode"}) {
    EXPECT_TRUE(TermHasColours(term)) << term;
  }
  for (const char* term : {"", "dumb", "vt100", "vt220", "xterm-mono", "linux-m"}) {
    EXPECT_FALSE(TermHasColours(term)) << term;
  }
}

}  // namespace
}  // namespace mirvadex::platform
