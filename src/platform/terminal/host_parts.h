// The parts of the PC that every host builds alike over its own
// implementation: the display, the keyboard and the timer hand their work to
// the host, which shows a frame, reads keys and pauses in its own way.
#pragma once

#include <chrono>

#include "platform/pc.h"
#include "platform/terminal/paced_status_port.h"

namespace mirvadex::platform::terminal {

// Host needs Flush(), KeyWaiting(), ReadKey() and FlushBuffer().
template <typename Host>
class HostDisplay final : public CursorDisplay {
 public:
  explicit HostDisplay(Host& host) : host_(host) {}
  void Flush() override { host_.Flush(); }

 private:
  Host& host_;
};

template <typename Host>
class HostKeyboard final : public Keyboard {
 public:
  explicit HostKeyboard(Host& host) : host_(host) {}
  bool KeyWaiting() override { return host_.KeyWaiting(); }
  Key ReadKey() override { return host_.ReadKey(); }
  void FlushBuffer() override { host_.FlushBuffer(); }

 private:
  Host& host_;
};

template <typename Host>
class HostTimer final : public Timer {
 public:
  explicit HostTimer(Host& host) : host_(host) {}
  // The user watches the screen during a pause, so it is shown first.
  void Pause(std::chrono::milliseconds duration) override {
    host_.Flush();
    SleepFor(duration);
  }

 private:
  Host& host_;
};

// The PC of a host: its memories and the paced status port, with the display,
// keyboard and timer handed to the host.
template <typename Host>
struct HostMachine {
  HostMachine(Host& host, bool monochrome, bool pacing)
      : video(monochrome),
        bios(monochrome),
        display(host),
        keyboard(host),
        timer(host),
        status(display, pacing) {}

  VideoMemory video;
  BiosDataArea bios;
  HostDisplay<Host> display;
  HostKeyboard<Host> keyboard;
  HostTimer<Host> timer;
  PacedStatusPort status;
  Pc pc{video, bios, status, keyboard, display, timer};
};

}  // namespace mirvadex::platform::terminal
