/*
 * Runs a TerminalPc on the slave side of a pseudo-terminal and checks from the master side what it
 * writes and which line modes it leaves. Type supplies keystrokes, Output drains what has been
 * drawn so far and Modes reads the termios in force, so the test plays the terminal emulator.
 * Output consumes what it returns, so a call whose result is dropped marks the point from which
 * later output counts. Stops and deaths are real signals, raised in a forked child where the test
 * run itself could not survive them. Other tests cover the checks made before starting and the
 * options read from the environment.
 */
#include "platform/terminal/posix/terminal_pc.h"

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
#include <optional>
#include <string>

#include "platform/run_time_error.h"
#include "support/pty.h"

namespace mirvadex::platform {
namespace {

// A pseudo-terminal pair: the program's side (slave) and the terminal
// emulator's side (master), 80 x 25 in cooked mode.
class Pty {
 public:
  Pty() {
    try {
      // Rows come first here, while this class's own Resize takes columns first.
      pty_.emplace(25, 80);
    } catch (const std::exception&) {
      // pty_ stays empty and ok() turns false, so tests can skip instead of failing where no pair
      // can be opened.
      return;
    }
    ::tcgetattr(slave(), &cooked_);
  }
  bool ok() const { return pty_.has_value(); }
  // Dereferences the optional, so it may be called only when ok() is true; the same holds for the
  // other members that use pty_.
  int slave() const { return pty_->slave(); }
  const termios& cooked() const { return cooked_; }

  void Resize(int cols, int rows) const { pty_->Resize(rows, cols); }
  void Type(std::string_view bytes) const {
    ASSERT_EQ(::write(pty_->master(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  // Everything the program has written so far.
  std::string Output() const {
    std::string out;
    char buffer[8192];
    for (;;) {
      pollfd fd{pty_->master(), POLLIN, 0};
      // Fifty milliseconds of silence count as the end of the output, so an empty result means
      // that nothing came within that time.
      if (::poll(&fd, 1, 50) <= 0) break;
      const ssize_t n = ::read(pty_->master(), buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
    }
    return out;
  }
  termios Modes() const {
    termios modes{};
    ::tcgetattr(slave(), &modes);
    return modes;
  }
  void CloseMaster() { pty_->CloseMaster(); }

 private:
  std::optional<test_support::PseudoTerminal> pty_;
  termios cooked_{};
};

// Without ICANON and ECHO, bytes arrive unechoed and before Enter; without ISIG, Ctrl+C is an
// ordinary byte. VMIN 1 with VTIME 0 makes a read wait for one byte, however long it takes.
bool IsRaw(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN)) == 0 && (t.c_iflag & (ICRNL | IXON | IXOFF)) == 0 &&
         (t.c_oflag & OPOST) == 0 && t.c_cc[VMIN] == 1 && t.c_cc[VTIME] == 0;
}

// Compares the four flag words only; the control characters in c_cc play no part.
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
    // A skip in SetUp also keeps the test body from running, so the bodies can use the pair
    // without asking ok() again.
    if (!pty.ok()) GTEST_SKIP() << "no pseudo-terminals here";
  }
  Pty pty;
};

// Moves on by one character after each hit, so overlapping matches count too: "aa" occurs twice in
// "aaa".
std::size_t Count(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(TerminalPcTest, RawWhileRunningAndRestoredAfterwards) {
  {
    TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
    EXPECT_TRUE(IsRaw(pty.Modes()));
    const std::string start = pty.Output();
    // Modes 1036 and 1039 are saved before they are set; the other way round, Restore would bring
    // back the changed values.
    EXPECT_NE(start.find("\x1b[>1u\x1b[?1036;1039s\x1b[?1036;1039h"), std::string::npos);
    EXPECT_NE(start.find("\x1b[?25l"), std::string::npos);
    terminal.pc().display.SetCursorPosition(7, 12);
    terminal.Restore();
    EXPECT_TRUE(SameModes(pty.Modes(), pty.cooked()));
    const std::string out = pty.Output();
    // Restore first undoes the keyboard mode and the saved modes, then resets the attributes,
    // places the cursor and erases from there on. The reset precedes the erase because erased
    // cells may take the current background.
    EXPECT_TRUE(out.ends_with("\x1b[<u\x1b[?1036;1039r\x1b[0m\x1b[7;12H\x1b[J\x1b[0 q\x1b[?25h"))
        << out.substr(out.size() - 40);
    EXPECT_EQ(out.find("\x1b[2J"), std::string::npos);
    // The first frame was synchronized; its end is the only one.
    EXPECT_EQ(Count(out, "\x1b[?2026h"), 1u);
    EXPECT_EQ(Count(out, "\x1b[?2026l"), 1u);
    terminal.Restore();  // again: nothing more
    EXPECT_EQ(pty.Output(), "");
  }
  EXPECT_EQ(pty.Output(), "");  // the destructor has nothing left to do
}

TEST_F(TerminalPcTest, StartPushesTheScreenIntoTheScrollbackAndAResizeErasesAll) {
  pty.Resize(100, 30);
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  const std::string start = pty.Output();
  // Row 30 is the last one, and each newline there scrolls by one row, so 30 of them move the
  // whole screen up, not just 25 rows.
  EXPECT_NE(start.find("\x1b[30H" + std::string(30, '\n')), std::string::npos) << start;
  terminal.pc().display.Flush();
  EXPECT_EQ(pty.Output().find("\x1b[2J"), std::string::npos);  // already blank
  // The kernel signals a resize only to the terminal's foreground process group, so the test
  // raises SIGWINCH itself.
  pty.Resize(120, 40);
  ::raise(SIGWINCH);
  terminal.pc().display.Flush();
  const std::string redraw = pty.Output();
  EXPECT_TRUE(redraw.starts_with("\x1b[?2026h\x1b[0m\x1b[2J")) << redraw.substr(0, 20);
  EXPECT_EQ(redraw.find('\n'), std::string::npos);  // nothing more pushed
}

TEST_F(TerminalPcTest, TheTerminalsOwnCursorColourAndCharacterSetComeBack) {
  TerminalOptions options = Unpaced();
  options.cursor_colour = true;
  options.glyphs = terminal::GlyphSet::kAscii;
  TerminalPc terminal(options, pty.slave(), pty.slave());
  // 0xC9 is the double-line top left corner, and attribute 0x03 is cyan on black. The cursor still
  // stands at 1,1, on this cell, so it takes the colour 00aaaa.
  terminal.pc().video.Put(1, 1, Cell{0xC9, 0x03});
  terminal.pc().display.SetCursorShape(CursorShape::kUnderline);
  terminal.pc().display.Flush();
  const std::string frame = pty.Output();
  EXPECT_NE(frame.find("\x1b(0l"), std::string::npos);                // the corner, as a line
  EXPECT_NE(frame.find("\x1b]12;#00aaaa\x1b\\"), std::string::npos);  // the cursor stands on it
  terminal.Restore();
  // Restore also selects the ASCII set again with \x1b(B and resets the cursor colour with OSC
  // 112; otherwise a shell that follows could show lower-case letters as lines.
  EXPECT_TRUE(pty.Output().ends_with("\x1b[0m\x1b(B\x1b]112\x1b\\\x1b[1;1H\x1b[J\x1b[0 q\x1b[?25h"));
}

TEST_F(TerminalPcTest, ReadKeyShowsTheScreenThenDecodesTypedKeys) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  Pc& pc = terminal.pc();
  pc.video.Put(1, 1, Cell{'M', 0x03});
  pty.Type("\x1b[1;5Da\x1b");
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Extended(scan::kCtrlLeft));
  EXPECT_NE(pty.Output().find("M"), std::string::npos);
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Char('a'));
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Char(27));  // after the Esc timeout
  EXPECT_FALSE(pc.keyboard.KeyWaiting());
  pty.Type("xyz");
  pollfd input{pty.slave(), POLLIN, 0};
  // Waits until the typed bytes can be read on the slave side, so the check of KeyWaiting does not
  // race with their arrival.
  ASSERT_EQ(::poll(&input, 1, 5000), 1);
  ASSERT_TRUE(pc.keyboard.KeyWaiting());
  pc.keyboard.FlushBuffer();
  EXPECT_FALSE(pc.keyboard.KeyWaiting());
}

TEST_F(TerminalPcTest, EscWaitsForTheRestOfAKeyAsLongAsEscDelaySays) {
  TerminalOptions options = Unpaced();
  options.esc_delay_ms = 5000;  // a slow ssh link
  TerminalPc terminal(options, pty.slave(), pty.slave());
  Pc& pc = terminal.pc();
  pty.Type("\x1b");
  // Well past the default 20 ms the Esc is still held, not taken as Esc.
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
  while (std::chrono::steady_clock::now() < until) {
    ASSERT_FALSE(pc.keyboard.KeyWaiting());
    ::poll(nullptr, 0, 10);
  }
  // Within the 5000 ms these bytes complete the held Esc to \x1b[D, the Left key.
  pty.Type("[D");
  EXPECT_EQ(pc.keyboard.ReadKey(), Key::Extended(scan::kLeft));
}

TEST_F(TerminalPcTest, CharacterCodePage437LacksBeeps) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  pty.Output();
  // The euro sign in UTF-8, for which code page 437 has no code. The literal is split because b is
  // a hex digit and would otherwise be read as part of \xac.
  pty.Type(
      "\xe2\x82\xac"
      "b");
  EXPECT_EQ(terminal.pc().keyboard.ReadKey(), Key::Char('b'));
  terminal.pc().display.Flush();
  EXPECT_NE(pty.Output().find('\a'), std::string::npos);
}

TEST_F(TerminalPcTest, InputThatHasGoneEndsTheProgram) {
  TerminalPc terminal(Unpaced(), pty.slave(), pty.slave());
  // With the master gone, a read on the slave reports the hang-up instead of waiting, and ReadKey
  // turns that into ProgramEnd.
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
  // Stored while the window is too small: the flush shows the notice instead, but video memory
  // keeps the cell for the redraw.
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
  // raise returns only after the handler has run, so the modes can be checked at once.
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
    // Each ending kills the process, so it runs in a child; the parent holds the pair open and
    // inspects what the child left.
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
    // The child must die by the signal itself: restoring must not swallow it, and exit code 3
    // would mean that act came back.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == ending.signal) << status;
    EXPECT_TRUE(SameModes(pty.Modes(), pty.cooked()));
    EXPECT_TRUE(pty.Output().ends_with("\x1b[20;5H\x1b[J\x1b[0 q\x1b[?25h"));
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
    // The child reports through its exit code, 0 for raw, since a failed expectation in it would
    // not reach the parent.
    const bool raw = IsRaw(pty.Modes());
    terminal.pc().display.Flush();
    ::_exit(raw ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string out = pty.Output();
  // _exit skips the destructor, so this restore sequence can only come from the stop.
  const auto restored = out.find("\x1b[<u\x1b[?1036;1039r\x1b[0m\x1b[1;1H\x1b[J\x1b[0 q\x1b[?25h");
  ASSERT_NE(restored, std::string::npos);
  EXPECT_NE(out.find("\x1b[>1u", restored), std::string::npos);  // asked for again on going on
}

TEST(TerminalProblem, NamesWhatIsWrong) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(TerminalProblem(fds[0], fds[1], "xterm"), "standard input is not a terminal");
  Pty pty;
  if (pty.ok()) {
    EXPECT_EQ(TerminalProblem(pty.slave(), fds[1], "xterm"), "standard output is not a terminal");
    EXPECT_EQ(TerminalProblem(pty.slave(), pty.slave(), "xterm"), std::nullopt);
    EXPECT_EQ(pty.Output(), "");  // large enough: nothing asked
    ::setenv("MIRVADEX_COLORS", "265", 1);
    EXPECT_EQ(TerminalProblem(pty.slave(), pty.slave(), "xterm"),
              "MIRVADEX_COLORS is '265'; it takes 16, 256 or 24bit (or leave it unset)");
    ::unsetenv("MIRVADEX_COLORS");
    for (std::string_view term : {"dumb", ""}) {
      const auto problem = TerminalProblem(pty.slave(), pty.slave(), term);
      ASSERT_TRUE(problem.has_value()) << term;
      EXPECT_NE(problem->find("cannot place the cursor"), std::string::npos) << *problem;
    }
    pty.Resize(79, 40);
    const auto problem = TerminalProblem(pty.slave(), pty.slave(), "xterm");
    ASSERT_TRUE(problem.has_value());
    EXPECT_TRUE(problem->starts_with("the terminal is 79 x 40; mirvadex needs at least 80 x 25. "));
    EXPECT_NE(problem->find("-geometry 80x25"), std::string::npos);
    // The request names rows, then columns, each the larger of the present size and the minimum:
    // 79 x 40 asks for 80 columns and keeps its 40 rows.
    EXPECT_EQ(pty.Output(), "\x1b[8;40;80t");  // asked once to grow, never to shrink
  }
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(TerminalOptions, ComeFromTheEnvironment) {
  const char* term = std::getenv("TERM");
  // Copied because a later setenv may invalidate the pointer from getenv.
  const std::string saved_term = term != nullptr ? term : "";
  ::setenv("MIRVADEX_NO_PACING", "1", 1);
  ::setenv("NO_COLOR", "", 1);
  ::setenv("TERM", "xterm-256color", 1);
  ::setenv("COLORTERM", "truecolor", 1);
  ::setenv("LC_ALL", "C", 1);
  ::setenv("ESCDELAY", "150", 1);
  TerminalOptions options = TerminalOptions::FromEnvironment();
  EXPECT_FALSE(options.pacing);
  EXPECT_FALSE(options.monochrome);  // set but empty does not count
  EXPECT_EQ(options.colours, terminal::ColourDepth::kDirect);
  EXPECT_EQ(options.glyphs, terminal::GlyphSet::kAscii);
  EXPECT_TRUE(options.cursor_colour);
  EXPECT_EQ(options.esc_delay_ms, 150);
  ::unsetenv("MIRVADEX_NO_PACING");
  ::unsetenv("COLORTERM");
  ::unsetenv("ESCDELAY");
  ::setenv("LC_ALL", "C.UTF-8", 1);
  ::setenv("NO_COLOR", "yes", 1);
  // Without COLORTERM the depth comes from the 256color in TERM, and without ESCDELAY the timeout
  // falls back to 20 ms.
  options = TerminalOptions::FromEnvironment();
  EXPECT_TRUE(options.pacing);
  EXPECT_TRUE(options.monochrome);
  EXPECT_FALSE(options.cursor_colour);
  EXPECT_EQ(options.colours, terminal::ColourDepth::kIndexed256);
  EXPECT_EQ(options.glyphs, terminal::GlyphSet::kUtf8);
  EXPECT_EQ(options.esc_delay_ms, 20);
  // The user's choice wins over TERM and COLORTERM, and over a TERM without
  // colours, but not over NO_COLOR.
  ::setenv("MIRVADEX_COLORS", "16", 1);
  ::setenv("COLORTERM", "truecolor", 1);
  EXPECT_EQ(TerminalOptions::FromEnvironment().colours, terminal::ColourDepth::kAnsi16);
  EXPECT_TRUE(TerminalOptions::FromEnvironment().monochrome);
  ::unsetenv("NO_COLOR");
  ::setenv("TERM", "vt100", 1);
  ::setenv("MIRVADEX_COLORS", "256", 1);
  options = TerminalOptions::FromEnvironment();
  EXPECT_FALSE(options.monochrome);
  EXPECT_EQ(options.colours, terminal::ColourDepth::kIndexed256);
  for (const char* name : {"LC_ALL", "COLORTERM", "MIRVADEX_COLORS"}) ::unsetenv(name);
  ::setenv("TERM", saved_term.c_str(), 1);
}

TEST(TerminalPcMonochrome, HasTheMonochromeAdapter) {
  Pty pty;
  if (!pty.ok()) GTEST_SKIP();
  TerminalOptions options = Unpaced();
  options.monochrome = true;
  TerminalPc terminal(options, pty.slave(), pty.slave());
  EXPECT_EQ(terminal.pc().video.segment(), VideoMemory::kMonoSegment);
  // Bits 4 and 5 both set mark a monochrome display in the BIOS equipment word. 0x3B4 is the
  // monochrome adapter's CRT controller port, where a colour one has 0x3D4.
  EXPECT_EQ(terminal.pc().bios.ReadByte(BiosDataArea::kEquipmentOffset) & 0x30, 0x30);
  EXPECT_EQ(terminal.pc().bios.ReadWord(BiosDataArea::kCrtBaseOffset), 0x3B4);
}

}  // namespace
}  // namespace mirvadex::platform
