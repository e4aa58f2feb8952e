// The line editor that reads an answer: up to 255 characters typed at the
// console's position, wrapping over the rows below, with its own editing keys.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/pc.h"

namespace mirvadex::console {

class LineEditor {
 public:
  static constexpr std::size_t kMaxLength = 255;
  // Characters already waiting are taken and shown in groups of this many.
  static constexpr std::size_t kGroupSize = 16;

  explicit LineEditor(Console& console);

  // Reads a whole answer: Start, Step until Enter, Finish. The cursor is
  // hidden again however editing ends.
  std::string Read();

  // Begins an empty answer at the console's current position.
  void Start();
  // Takes one key, or a group of waiting characters, and applies it; true
  // once Enter has ended the answer. Ctrl-C or Ctrl-Break ends the program.
  bool Step();
  // Takes the cursor over the whole answer and leaves the console's position
  // where the cursor stood.
  void Finish();

  const std::string& text() const { return text_; }
  std::size_t position() const { return position_; }
  bool insert_mode() const { return insert_; }
  // Where the answer's first character stands; the row moves up as the
  // answer scrolls the screen.
  int start_row() const { return first_on_bottom_ ? platform::kScreenRows : base_row_; }
  int start_col() const { return start_col_; }

 private:
  struct Place {
    int row;
    int col;
  };
  enum class Outcome { kGoOn, kEnter };

  Outcome Apply(platform::Key key);
  Outcome ApplyChar(std::uint8_t ch);
  void ApplyExtended(std::uint8_t scan);
  void Add(std::string_view chars);
  void Delete(std::size_t at);
  void MoveTo(std::size_t position);
  void Erase(std::size_t from);
  void WordLeft();
  void WordRight();
  void ToggleInsert();
  void InsertOff();
  [[noreturn]] void Break();

  // The cell of a position within the answer; the rows below are scrolled
  // into the scrolling area when the answer needs them.
  Place PlaceOf(std::size_t position);
  // Rewrites the answer from `from` on, blanks the cells that a shorter
  // answer left behind, and puts the cursor at the editing position.
  void Redraw(std::size_t from, std::size_t old_length);
  void ShowCursor(std::size_t position);
  void ShowShape();

  Console& console_;
  platform::Pc& pc_;
  std::string text_;
  std::size_t position_ = 0;
  bool insert_ = false;
  int start_col_ = 1;
  // The answer's rows of 80 cells: row k > 0 of the answer is on screen row
  // base_row_ + k, and so is row 0 unless the answer began on the bottom row,
  // which never scrolls, so that the rest wraps into the scrolling area.
  int base_row_ = 1;
  bool first_on_bottom_ = false;
};

}  // namespace mirvadex::console
