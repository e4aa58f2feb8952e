// The host terminal device: raw mode, whole writes, its size, and the
// process-wide signal handling that puts it back as it was found.
#pragma once

#include <termios.h>

#include <optional>
#include <string_view>

namespace mirvadex::platform::terminal {

// Writes every byte, riding out EINTR and EAGAIN. A terminal that has gone
// away (EIO after a hang-up) is given up on silently: the next read ends the
// program.
void WriteAll(int fd, std::string_view bytes);

struct WindowSize {
  int cols = 0;
  int rows = 0;
};
// Nothing when the size is unknown (no terminal, or one that reports 0 x 0).
std::optional<WindowSize> QueryWindowSize(int fd);

// No echo, no line editing, no signals from keys, no flow control, no CR/NL
// translation in or out; reads return as soon as one byte is there.
termios RawModeOf(const termios& saved);

// The handlers that restore the terminal: fatal signals and uncaught
// exceptions restore it and then die as they would have; SIGTSTP restores it
// before stopping and SIGCONT puts raw mode back; SIGWINCH and SIGCONT wake
// the key wait through a self-pipe. One per process.
class SignalGuard {
 public:
  SignalGuard(int in_fd, int out_fd, const termios& saved, const termios& raw);
  ~SignalGuard();
  SignalGuard(const SignalGuard&) = delete;
  SignalGuard& operator=(const SignalGuard&) = delete;

  // Raw mode is now on: a signal from here on must restore the terminal.
  void Armed();
  // The bytes a restore writes before the terminal modes go back (kept
  // current by the main line as the cursor moves; at most 127 bytes).
  void SetRestoreBytes(std::string_view bytes);
  // Writes the restore bytes and puts the saved modes back, once.
  // Async-signal-safe.
  static void RestoreNow();
  // Asks the terminal for kitty's keyboard protocol (level 1: unambiguous Esc
  // and modifiers, and the Pause key reported) and, with `meta_modes`, for
  // xterm's Esc-prefixed Alt and Meta (saving the user's setting); terminals
  // without them ignore the requests. A restore pops and restores them
  // again. Does nothing when already pushed.
  void PushInputModes(bool meta_modes);
  // Writes the begin of a synchronized frame, whose body the caller writes
  // next: a restore that comes meanwhile ends the synchronized output first.
  void BeginFrame();
  // Writes the frame's end unless a restore has already written it: the end
  // is sent exactly once (kitty logs a second one).
  void EndFrame();
  // Puts the previous handlers back.
  void Uninstall();

  int wake_fd() const;
  void DrainWake();
  bool TakeResized();
  bool TakeResumed();
};

}  // namespace mirvadex::platform::terminal
