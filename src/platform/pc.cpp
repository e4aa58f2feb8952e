/*
 * Models the PC's text screen and BIOS data area as plain bytes, translates keys to scan codes,
 * and writes console text as a teletype would. ConsoleOutput takes the cursor from the display,
 * changes cells through VideoMemory, and hands the cursor back once the text is done. Screen
 * writes pass through Store, which counts them in the generation number.
 */
#include "platform/pc.h"

#include <algorithm>
#include <cstring>

namespace mirvadex::platform {

namespace {

constexpr std::size_t kColourBytes = 32 * 1024;
constexpr std::size_t kMonoBytes = 4 * 1024;

// Rows and columns count from 1 and a cell takes two bytes, so on 80 columns row 2, column 1 is at
// offset 160.
std::size_t OffsetOf(int row, int col) {
  return 2 * static_cast<std::size_t>((row - 1) * kScreenCols + (col - 1));
}

}  // namespace

VideoMemory::VideoMemory(bool monochrome)
    : monochrome_(monochrome), bytes_(monochrome ? kMonoBytes : kColourBytes) {
  for (std::size_t i = 0; i < bytes_.size(); i += 2) {
    bytes_[i] = ' ';
    bytes_[i + 1] = 0x07;
  }
}

// A cell that would not fit whole is dropped and leaves the generation unchanged. The character is
// the low byte and the attribute the high one: 0x0741 stores 0x41, then 0x07.
void VideoMemory::Store(std::size_t offset, std::uint16_t cell) {
  if (offset + 1 >= bytes_.size()) return;
  bytes_[offset] = static_cast<std::uint8_t>(cell & 0xFF);
  bytes_[offset + 1] = static_cast<std::uint8_t>(cell >> 8);
  ++generation_;
}

// Unlike Store, this does not check the offset, so the position must lie on the screen.
Cell VideoMemory::At(int row, int col) const {
  const std::size_t offset = OffsetOf(row, col);
  return Cell{bytes_[offset], bytes_[offset + 1]};
}

void VideoMemory::Put(int row, int col, Cell cell) {
  Store(OffsetOf(row, col), static_cast<std::uint16_t>(cell.ch | (cell.attr << 8)));
}

BiosDataArea::BiosDataArea(bool monochrome) {
  WriteWord(kColumnsOffset, kScreenCols);
  WriteWord(kCrtBaseOffset, monochrome ? 0x3B4 : 0x3D4);
  // Equipment flags: initial video mode in bits 4-5 (11 = 80x25 monochrome,
  // 10 = 80x25 colour), plus one diskette drive present.
  WriteByte(kEquipmentOffset, monochrome ? 0x31 : 0x21);
}

std::uint8_t BiosDataArea::ReadByte(std::uint16_t offset) const {
  return offset < bytes_.size() ? bytes_[offset] : 0;
}

// Words are little-endian, and a byte beyond the area reads as 0.
std::uint16_t BiosDataArea::ReadWord(std::uint16_t offset) const {
  return static_cast<std::uint16_t>(ReadByte(offset) | (ReadByte(offset + 1) << 8));
}

void BiosDataArea::WriteByte(std::uint16_t offset, std::uint8_t value) {
  if (offset < bytes_.size()) bytes_[offset] = value;
}

void BiosDataArea::WriteWord(std::uint16_t offset, std::uint16_t value) {
  WriteByte(offset, static_cast<std::uint8_t>(value & 0xFF));
  WriteByte(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

bool IsTypedAsCharacter(std::uint8_t code) {
  switch (code) {
    case 1:
    case 4:
    case 15:
    case 16:
    case 17:
    case 19:
      return true;
    default:
      return (code >= 22 && code <= 26) || code >= 32;
  }
}

namespace scan {

// Scan codes run consecutively along a keyboard row, so the position in the row is added to its
// first code: "S" is at 1 in the second row, giving 0x1E + 1 = 0x1F. Anything but a letter gives
// 0.
std::uint8_t AltLetter(char letter) {
  static constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  static constexpr std::uint8_t kFirst[] = {0x10, 0x1E, 0x2C};
  const char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (int i = 0; i < 3; ++i) {
    const auto at = kRows[i].find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(kFirst[i] + at);
  }
  return 0;
}

// The codes follow the key order, with 0 after 9: "3" gives 0x7A and "0" gives 0x81.
std::uint8_t AltDigit(char digit) {
  if (digit >= '1' && digit <= '9') return static_cast<std::uint8_t>(0x78 + (digit - '1'));
  if (digit == '0') return 0x81;
  return 0;
}

}  // namespace scan

namespace {

void TeletypeScroll(VideoMemory& video) {
  // The BIOS scrolls the whole screen and fills the new bottom row with the
  // attribute that the first cell of the old bottom row had.
  const std::uint8_t fill = video.At(kScreenRows, 1).attr;
  // Going from the top down, each row is read before it is overwritten.
  for (int row = 1; row < kScreenRows; ++row) {
    for (int col = 1; col <= kScreenCols; ++col) video.Put(row, col, video.At(row + 1, col));
  }
  for (int col = 1; col <= kScreenCols; ++col) video.Put(kScreenRows, col, Cell{' ', fill});
}

}  // namespace

void ConsoleOutput(Pc& pc, std::string_view text) {
  int row = pc.display.CursorRow();
  int col = pc.display.CursorCol();
  auto line_feed = [&] {
    if (row == kScreenRows) {
      TeletypeScroll(pc.video);
    } else {
      ++row;
    }
  };
  for (const char c : text) {
    const auto code = static_cast<std::uint8_t>(c);
    switch (code) {
      case 7:
        pc.display.Bell();
        break;
      case 8:
        // Backspace only moves the cursor: it erases nothing and stops at column 1.
        if (col > 1) --col;
        break;
      case 13:
        col = 1;
        break;
      case 10:
        line_feed();
        break;
      default: {
        // The new character takes over the attribute already in its cell.
        const Cell old = pc.video.At(row, col);
        pc.video.Put(row, col, Cell{code, old.attr});
        // The wrap happens at once, so a character in the last cell of the bottom row scrolls the
        // screen.
        if (++col > kScreenCols) {
          col = 1;
          line_feed();
        }
      }
    }
  }
  pc.display.SetCursorPosition(row, col);
}

}  // namespace mirvadex::platform
