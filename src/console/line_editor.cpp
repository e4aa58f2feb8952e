/*
 * Edits one answer held in text_, with position_ as the editing place, and shows each change on
 * the screen at once. Start() fixes where the answer begins; Step() reads keys and sends them
 * through Apply() to the character or extended-key handler, or adds a group of plain characters
 * directly. Changes to the text end in Redraw(), which finds its cells through PlaceOf(), and that
 * call may scroll the screen. The console's own position stays behind during editing until
 * Finish() brings it up to date.
 */
#include "console/line_editor.h"

#include <algorithm>
#include <chrono>

#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::console {

namespace {

using platform::Cell;
using platform::CursorShape;
using platform::Key;
using platform::kScreenCols;
using platform::kScreenRows;
namespace scan = platform::scan;

constexpr int kScrollBottom = kScreenRows - 1;

// Plain keys may go to Add() in a group; any other key has to pass through Apply() by itself.
bool IsPlain(Key key) { return key.IsChar() && platform::IsTypedAsCharacter(key.ch); }

bool IsWordChar(char c) { return platform::IsLetter(c) || platform::IsDigit(c); }

bool InRange(std::uint8_t code, std::uint8_t first, std::uint8_t last) {
  return code >= first && code <= last;
}

// The extended keys that the editor refuses with a beep; all other extended
// keys it has no use for are ignored.
bool IsBeepKey(std::uint8_t code) {
  switch (code) {
    case scan::kUp:
    case scan::kDown:
    case scan::kPgUp:
    case scan::kPgDn:
    case scan::kCtrlHome:
    case scan::kCtrlPgUp:
    case scan::kCtrlPgDn:
    case scan::kCtrlPrtSc:
    case scan::kShiftTab:
      return true;
    default:
      return InRange(code, 0x10, 0x19) || InRange(code, 0x1E, 0x26) || InRange(code, 0x2C, 0x32) ||
             InRange(code, 0x78, 0x81) || InRange(code, scan::kShiftF1, scan::kAltF1 + 9) ||
             InRange(code, scan::kShiftF11, scan::kAltF12);
  }
}

}  // namespace

LineEditor::LineEditor(Console& console) : console_(console), pc_(console.pc()) {}

std::string LineEditor::Read() {
  // A destructor does the hiding because Break() leaves Read() by an exception, past Finish().
  struct HideCursor {
    platform::Display& display;
    ~HideCursor() { display.SetCursorShape(CursorShape::kHidden); }
  } hide{pc_.display};
  Start();
  while (!Step()) {
  }
  Finish();
  return text_;
}

void LineEditor::Start() {
  text_.clear();
  position_ = 0;
  insert_ = false;
  auto& state = console_.state();
  // A line feed still pending is carried out now, since the answer needs a real cell to start in.
  // The reference state then shows the new row and column.
  if (state.col > kScreenCols) {
    console_.LineFeed();
    pc_.video.Put(state.row, state.col, Cell{' ', state.attribute});
  }
  start_col_ = state.col;
  first_on_bottom_ = state.row == kScreenRows;
  // On row 25 the base is 24, so the first wrapped row, 24 + 1, scrolls once and lands on row 24.
  base_row_ = first_on_bottom_ ? kScrollBottom : state.row;
  ShowShape();
  ShowCursor(0);
}

bool LineEditor::Step() {
  const Key key = pc_.keyboard.ReadKey();
  if (!IsPlain(key) || !pc_.keyboard.KeyWaiting()) return Apply(key) == Outcome::kEnter;
  // Keys already waiting are shown together, so that the echo keeps up.
  std::string group(1, static_cast<char>(key.ch));
  while (group.size() < kGroupSize && pc_.keyboard.KeyWaiting()) {
    const Key next = pc_.keyboard.ReadKey();
    if (!IsPlain(next)) {
      // The characters gathered so far were typed before this key, so they must be in the answer
      // when it acts.
      Add(group);
      return Apply(next) == Outcome::kEnter;
    }
    group.push_back(static_cast<char>(next.ch));
  }
  Add(group);
  return false;
}

void LineEditor::Finish() {
  // Showing the end first may scroll the screen; the place of position_ is right only when it is
  // worked out after that.
  ShowCursor(text_.size());
  const Place here = PlaceOf(position_);
  insert_ = false;
  console_.state().row = here.row;
  console_.state().col = here.col;
  console_.SyncCursor();
}

LineEditor::Outcome LineEditor::Apply(Key key) {
  if (key.IsBreak()) Break();
  if (key.IsExtended()) {
    ApplyExtended(key.scan);
    return Outcome::kGoOn;
  }
  return ApplyChar(key.ch);
}

LineEditor::Outcome LineEditor::ApplyChar(std::uint8_t ch) {
  switch (ch) {
    case 13:  // Enter
      InsertOff();
      return Outcome::kEnter;
    case 3:  // Ctrl-C
      // Break() does not return, so nothing falls through into Backspace.
      Break();
    case 8:  // Backspace
      // At position 0 there is nothing to the left, and the first character is deleted instead.
      if (!text_.empty()) Delete(position_ > 0 ? position_ - 1 : 0);
      break;
    case 9: {  // Tab
      // Blanks up to the next multiple of 8: three from position 5, eight from position 8. Outside
      // insert mode they overwrite the characters standing there.
      const std::size_t blanks = 8 - position_ % 8;
      Add(std::string(blanks, ' '));
      break;
    }
    case 27:  // Esc
    case 21:  // Ctrl-U
      InsertOff();
      Erase(0);
      break;
    case 5:  // Ctrl-E
      InsertOff();
      Erase(position_);
      break;
    case 29:  // Ctrl-]
      ApplyExtended(scan::kLeft);
      break;
    case 28:  // Ctrl-backslash
      ApplyExtended(scan::kRight);
      break;
    case 11:  // Ctrl-K
      ApplyExtended(scan::kHome);
      break;
    case 14:  // Ctrl-N
      ApplyExtended(scan::kEnd);
      break;
    case 2:  // Ctrl-B
      ApplyExtended(scan::kCtrlLeft);
      break;
    case 6:  // Ctrl-F
      ApplyExtended(scan::kCtrlRight);
      break;
    case 18:  // Ctrl-R
      ToggleInsert();
      break;
    case 10:  // Ctrl-J
      InsertOff();
      break;
    case 7:   // Ctrl-G
    case 12:  // Ctrl-L
    case 30:  // Ctrl-^
    case 31:  // Ctrl-_
      console_.Beep();
      break;
    case 20:  // Ctrl-T: the function-key labels, which this program never shows
      break;
    default:
      Add(std::string(1, static_cast<char>(ch)));
  }
  return Outcome::kGoOn;
}

void LineEditor::ApplyExtended(std::uint8_t code) {
  switch (code) {
    case scan::kLeft:
      InsertOff();
      if (position_ > 0) MoveTo(position_ - 1);
      break;
    case scan::kRight:
      InsertOff();
      if (position_ < text_.size()) {
        MoveTo(position_ + 1);
      } else {
        // At the end of the answer the key types a blank, which becomes part of the text.
        Add(" ");
      }
      break;
    case scan::kHome:
      InsertOff();
      MoveTo(0);
      break;
    case scan::kEnd:
      InsertOff();
      MoveTo(text_.size());
      break;
    case scan::kCtrlLeft:
      InsertOff();
      WordLeft();
      break;
    case scan::kCtrlRight:
      InsertOff();
      WordRight();
      break;
    case scan::kCtrlEnd:
      InsertOff();
      Erase(position_);
      break;
    case scan::kIns:
      ToggleInsert();
      break;
    case scan::kDel:
      // Insert mode stays as it is, while the movement keys above switch it off.
      if (position_ < text_.size()) Delete(position_);
      break;
    default:
      if (IsBeepKey(code)) console_.Beep();
  }
}

void LineEditor::Add(std::string_view chars) {
  const std::size_t length = text_.size();
  // Overwriting 4 characters at position 8 of a 10-character answer gives max(10, 12) = 12: two
  // are replaced below and two appended. Characters that would pass the limit are refused as a
  // whole, with one beep.
  const std::size_t new_length = insert_ ? length + chars.size() : std::max(length, position_ + chars.size());
  if (new_length > kMaxLength) {
    console_.Beep();
    return;
  }
  const std::size_t from = position_;
  if (insert_) {
    text_.insert(position_, chars);
  } else {
    text_.replace(position_, std::min(chars.size(), length - position_), chars);
  }
  position_ += chars.size();
  Redraw(from, length);
}

void LineEditor::Delete(std::size_t at) {
  const std::size_t length = text_.size();
  text_.erase(at, 1);
  position_ = at;
  Redraw(at, length);
}

void LineEditor::Erase(std::size_t from) {
  const std::size_t length = text_.size();
  text_.erase(from);
  position_ = from;
  Redraw(from, length);
}

void LineEditor::MoveTo(std::size_t position) {
  position_ = position;
  ShowCursor(position_);
}

// Skips what is not a letter or digit, then the word before it: in "AB, CD" position 5 goes to 4,
// and 4 goes to 0.
void LineEditor::WordLeft() {
  std::size_t p = position_;
  while (p > 0 && !IsWordChar(text_[p - 1])) --p;
  while (p > 0 && IsWordChar(text_[p - 1])) --p;
  MoveTo(p);
}

// Leaves the current word, then skips to the start of the next: in "AB, CD" position 0 goes to 4.
void LineEditor::WordRight() {
  std::size_t p = position_;
  while (p < text_.size() && IsWordChar(text_[p])) ++p;
  while (p < text_.size() && !IsWordChar(text_[p])) ++p;
  MoveTo(p);
}

void LineEditor::ToggleInsert() {
  insert_ = !insert_;
  ShowShape();
}

void LineEditor::InsertOff() {
  insert_ = false;
  ShowShape();
}

void LineEditor::Break() {
  // EndOnBreak() writes at the hardware cursor, so the cursor goes to the end first to keep the
  // message off the answer.
  ShowCursor(text_.size());
  EndOnBreak(pc_);
}

// An answer begun in column 71 has position 10 at offset 80: segment 1, column 1. A Place is good
// only until the next call that scrolls.
LineEditor::Place LineEditor::PlaceOf(std::size_t position) {
  const std::size_t offset = static_cast<std::size_t>(start_col_ - 1) + position;
  const int segment = static_cast<int>(offset / kScreenCols);
  const int col = static_cast<int>(offset % kScreenCols) + 1;
  if (segment == 0 && first_on_bottom_) return Place{kScreenRows, col};
  // At most 255 characters after 79 columns reach segment 4, so scrolling never takes base_row_
  // below 20 and the answer's start stays on screen.
  while (base_row_ + segment > kScrollBottom) {
    console_.ScrollUp();
    --base_row_;
  }
  return Place{base_row_ + segment, col};
}

void LineEditor::Redraw(std::size_t from, std::size_t old_length) {
  const std::uint8_t attribute = console_.state().attribute;
  for (std::size_t i = from; i < text_.size(); ++i) {
    const Place place = PlaceOf(i);
    pc_.video.Put(place.row, place.col, Cell{static_cast<std::uint8_t>(text_[i]), attribute});
  }
  // The cells past the new end still show old characters: after 10 become 9, position 9 is
  // blanked.
  for (std::size_t i = std::max(from, text_.size()); i < old_length; ++i) {
    const Place place = PlaceOf(i);
    pc_.video.Put(place.row, place.col, Cell{' ', attribute});
  }
  ShowCursor(position_);
}

void LineEditor::ShowCursor(std::size_t position) {
  const Place place = PlaceOf(position);
  const bool wrapped = static_cast<std::size_t>(start_col_ - 1) + position >= kScreenCols;
  // On entering a wrapped row the cell may still hold earlier screen contents, as when the answer
  // ends exactly at column 80, so it is written before the cursor stands on it.
  if (place.col == 1 && wrapped) {
    const auto ch = static_cast<std::uint8_t>(position < text_.size() ? text_[position] : ' ');
    pc_.video.Put(place.row, place.col, Cell{ch, console_.state().attribute});
  }
  pc_.display.SetCursorPosition(place.row, place.col);
}

void LineEditor::ShowShape() {
  pc_.display.SetCursorShape(insert_ ? CursorShape::kBlock : CursorShape::kUnderline);
}

}  // namespace mirvadex::console
