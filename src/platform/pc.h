// The emulated PC that the screen services run on: text video memory, the
// BIOS data area, the display status port, the keyboard buffer, the visible
// cursor and the bell. Everything above the platform layer speaks to these
// and never to a terminal or a clock.
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace mirvadex::platform {

inline constexpr int kScreenRows = 25;
inline constexpr int kScreenCols = 80;

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  friend bool operator==(const Cell&, const Cell&) = default;
};

// Text-mode video memory. A colour adapter has 32 KiB at segment 0xB800 (eight
// pages 4096 bytes apart, page 0 on show); a monochrome adapter has 4 KiB at
// 0xB000. Cells are (character, attribute) byte pairs.
class VideoMemory {
 public:
  static constexpr std::uint16_t kColourSegment = 0xB800;
  static constexpr std::uint16_t kMonoSegment = 0xB000;
  static constexpr std::size_t kPageBytes = 4096;

  explicit VideoMemory(bool monochrome = false);

  bool monochrome() const { return monochrome_; }
  std::uint16_t segment() const { return monochrome_ ? kMonoSegment : kColourSegment; }
  std::size_t size() const { return bytes_.size(); }

  // A 16-bit store (low byte character, high byte attribute) at a byte offset.
  // A store outside video memory is dropped, as the bus would.
  void Store(std::size_t offset, std::uint16_t cell);

  // The shown page, 1-based rows and columns.
  Cell At(int row, int col) const;
  void Put(int row, int col, Cell cell);

  // Bumped by every store, so that a renderer can tell whether to look.
  std::uint64_t generation() const { return generation_; }

  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  bool monochrome_;
  std::vector<std::uint8_t> bytes_;
  std::uint64_t generation_ = 0;
};

// The fields of the BIOS data area at segment 0x40 that the program reads.
class BiosDataArea {
 public:
  static constexpr std::uint16_t kEquipmentOffset = 0x10;
  static constexpr std::uint16_t kColumnsOffset = 0x4A;
  static constexpr std::uint16_t kCrtBaseOffset = 0x63;

  explicit BiosDataArea(bool monochrome = false);

  std::uint8_t ReadByte(std::uint16_t offset) const;
  std::uint16_t ReadWord(std::uint16_t offset) const;
  void WriteByte(std::uint16_t offset, std::uint8_t value);
  void WriteWord(std::uint16_t offset, std::uint16_t value);

 private:
  std::array<std::uint8_t, 256> bytes_{};
};

// The display status register (CRT controller base + 6). Bit 0 is set while
// the adapter is in retrace. A paced implementation also owes the time that
// the retraces it reported would have taken, and pays it in EndOfFrame().
class StatusPort {
 public:
  virtual ~StatusPort() = default;
  virtual std::uint8_t Read() = 0;
  // Called by the window routine after each frame: show the frame and sleep
  // off the retrace time owed for its cells.
  virtual void EndOfFrame() = 0;
};

// A key from the PC keyboard buffer. A character key has its code in `ch`
// and no scan code is needed; an extended key has `ch` 0 and its scan code.
// Ctrl-Break is the BIOS's 0x0000.
struct Key {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;

  static constexpr Key Char(std::uint8_t c) { return Key{c, 0}; }
  static constexpr Key Extended(std::uint8_t s) { return Key{0, s}; }
  static constexpr Key Break() { return Key{0, 0}; }

  bool IsBreak() const { return ch == 0 && scan == 0; }
  bool IsExtended() const { return ch == 0 && scan != 0; }
  bool IsChar() const { return ch != 0; }
  friend bool operator==(const Key&, const Key&) = default;
};

// Whether a character key is typed into an answer as it is: codes 32 and
// above, and the control codes that are no editing key on the PC (Ctrl-A,
// Ctrl-D, Ctrl-O to Ctrl-Q, Ctrl-S, Ctrl-V to Ctrl-Z).
bool IsTypedAsCharacter(std::uint8_t code);

// PC scan codes of the extended keys the program tells apart.
namespace scan {
inline constexpr std::uint8_t kF1 = 0x3B;  // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t kF10 = 0x44;
inline constexpr std::uint8_t kF11 = 0x85;
inline constexpr std::uint8_t kF12 = 0x86;
inline constexpr std::uint8_t kShiftF1 = 0x54;  // ..0x5D
inline constexpr std::uint8_t kCtrlF1 = 0x5E;   // ..0x67
inline constexpr std::uint8_t kAltF1 = 0x68;    // ..0x71
inline constexpr std::uint8_t kShiftF11 = 0x87;
inline constexpr std::uint8_t kShiftF12 = 0x88;
inline constexpr std::uint8_t kCtrlF11 = 0x89;
inline constexpr std::uint8_t kCtrlF12 = 0x8A;
inline constexpr std::uint8_t kAltF11 = 0x8B;
inline constexpr std::uint8_t kAltF12 = 0x8C;
inline constexpr std::uint8_t kHome = 0x47;
inline constexpr std::uint8_t kUp = 0x48;
inline constexpr std::uint8_t kPgUp = 0x49;
inline constexpr std::uint8_t kLeft = 0x4B;
inline constexpr std::uint8_t kRight = 0x4D;
inline constexpr std::uint8_t kEnd = 0x4F;
inline constexpr std::uint8_t kDown = 0x50;
inline constexpr std::uint8_t kPgDn = 0x51;
inline constexpr std::uint8_t kIns = 0x52;
inline constexpr std::uint8_t kDel = 0x53;
inline constexpr std::uint8_t kShiftTab = 0x0F;
inline constexpr std::uint8_t kCtrlPrtSc = 0x72;
inline constexpr std::uint8_t kCtrlLeft = 0x73;
inline constexpr std::uint8_t kCtrlRight = 0x74;
inline constexpr std::uint8_t kCtrlEnd = 0x75;
inline constexpr std::uint8_t kCtrlPgDn = 0x76;
inline constexpr std::uint8_t kCtrlHome = 0x77;
inline constexpr std::uint8_t kCtrlPgUp = 0x84;
// Alt with a letter: Q..P 0x10..0x19, A..L 0x1E..0x26, Z..M 0x2C..0x32.
// Alt with a digit: 1..9, 0 are 0x78..0x81.
std::uint8_t AltLetter(char letter);  // 0 for a non-letter
std::uint8_t AltDigit(char digit);    // 0 for a non-digit
}  // namespace scan

// The BIOS keyboard services and DOS's flush of the keyboard buffer.
class Keyboard {
 public:
  virtual ~Keyboard() = default;
  // Whether a key is waiting; never blocks.
  virtual bool KeyWaiting() = 0;
  // Takes the next key, waiting for one. The display is flushed first.
  virtual Key ReadKey() = 0;
  // Discards every key in the buffer.
  virtual void FlushBuffer() = 0;
};

enum class CursorShape { kHidden, kUnderline, kBlock };

// The visible side of the display: the hardware cursor, the bell and the
// moment at which video memory reaches the user's eyes.
class Display {
 public:
  virtual ~Display() = default;
  virtual void SetCursorPosition(int row, int col) = 0;  // 1-based
  virtual int CursorRow() const = 0;
  virtual int CursorCol() const = 0;
  virtual void SetCursorShape(CursorShape shape) = 0;
  virtual CursorShape cursor_shape() const = 0;
  virtual void Bell() = 0;
  // Shows video memory and the cursor as they now are.
  virtual void Flush() = 0;
};

// A display that keeps the cursor's place and shape, and the bells rung
// until the next frame, for its Flush() to show.
class CursorDisplay : public Display {
 public:
  explicit CursorDisplay(CursorShape shape = CursorShape::kHidden) : shape_(shape) {}
  void SetCursorPosition(int row, int col) override {
    row_ = row;
    col_ = col;
  }
  int CursorRow() const override { return row_; }
  int CursorCol() const override { return col_; }
  void SetCursorShape(CursorShape shape) override { shape_ = shape; }
  CursorShape cursor_shape() const override { return shape_; }
  void Bell() override { ++bells_; }
  int TakeBells() { return std::exchange(bells_, 0); }

 private:
  int row_ = 1;
  int col_ = 1;
  CursorShape shape_;
  int bells_ = 0;
};

// A pause of a fraction of a second (the break and final-report pauses).
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Pause(std::chrono::milliseconds duration) = 0;
};

// The whole machine as the layers above see it.
struct Pc {
  VideoMemory& video;
  BiosDataArea& bios;
  StatusPort& status;
  Keyboard& keyboard;
  Display& display;
  Timer& timer;
};

// DOS direct console output (teletype at the hardware cursor): the bell, CR,
// LF and glyphs, scrolling the whole screen at the bottom row. Used for
// "*Break*" and the final report, which bypass the console's own rules.
void ConsoleOutput(Pc& pc, std::string_view text);

}  // namespace mirvadex::platform
