#include "platform/dos/dos_names.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>

#include "platform/cp437.h"
#include "platform/run_time_error.h"

namespace mirvadex::platform::dos {

namespace {

using enum ErrorNumber;
constexpr std::size_t kBaseLength = 8;
constexpr std::size_t kExtensionLength = 3;
// The dot is absent because it separates the fields: the table below excludes it, and patterns are
// split at it before their characters are checked.
constexpr std::string_view kRefused = "\"*?<>|+=;,[]/\\: ";
constexpr std::string_view kWildcards = "*?";

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

constexpr bool AllowedChar(char c, bool wildcards) {
  // Without the cast, bytes from 0x80 up would be negative where char is signed, and accented
  // CP437 letters would be refused as control characters.
  if (static_cast<unsigned char>(c) < 32) return false;
  if (wildcards && kWildcards.find(c) != std::string_view::npos) return true;
  return kRefused.find(c) == std::string_view::npos;
}

// The characters of a name's base or extension; the dot is the one between
// them and no character of either.
constexpr std::array<bool, 256> kAllowedInField = [] {
  std::array<bool, 256> table{};
  for (int code = 0; code < 256; ++code) {
    const char c = static_cast<char>(code);
    table[static_cast<std::size_t>(code)] = c != '.' && AllowedChar(c, false);
  }
  return table;
}();

// Copies `part` into its field, upper-cased; false at a character DOS refuses.
bool FillField(std::string_view part, char* field) {
  // No bound is checked here: the caller must have limited `part` to the width of its field, or
  // the extension would run past the end of the span.
  for (std::size_t i = 0; i < part.size(); ++i) {
    if (!kAllowedInField[static_cast<unsigned char>(part[i])]) return false;
    field[i] = UpperChar(part[i]);
  }
  return true;
}

// Base and extension of a name with at most one dot; nothing for more dots.
struct NameParts {
  std::string_view base;
  std::string_view extension;
  bool has_dot = false;
};

std::optional<NameParts> SplitName(std::string_view name) {
  const auto dot = name.find('.');
  if (dot == std::string_view::npos) return NameParts{name, {}, false};
  if (name.find('.', dot + 1) != std::string_view::npos) return std::nullopt;
  return NameParts{name.substr(0, dot), name.substr(dot + 1), true};
}

bool AllAllowed(std::string_view text, bool wildcards) {
  for (const char c : text) {
    if (!AllowedChar(c, wildcards)) return false;
  }
  return true;
}

// One field of a pattern: "*" fills the rest with "?", characters past the
// field's width are ignored, as DOS parses a file control block.
std::string PatternField(std::string_view part, std::size_t width) {
  std::string field;
  for (const char c : part) {
    if (field.size() == width) break;
    if (c == '*') {
      field.append(width - field.size(), '?');
      break;
    }
    field += UpperChar(c);
  }
  field.append(width - field.size(), ' ');
  return field;
}

// The 8 + 3 blank-filled fields, each part cut to its field.
std::string Fields(std::string_view base, std::string_view extension) {
  std::string fields(base.substr(0, kBaseLength));
  fields.append(kBaseLength - fields.size(), ' ');
  fields += extension.substr(0, kExtensionLength);
  fields.append(kBaseLength + kExtensionLength - fields.size(), ' ');
  return fields;
}

// A typed name component; "X." is the DOS way of writing "X". Nothing for a
// name DOS refuses.
std::optional<std::string> NormalisedName(std::string_view part) {
  // Only a single, final dot is dropped. In "X.." the first dot is not the last character, so the
  // name stays as it is and is refused below.
  if (part.size() > 1 && part.back() == '.' && part.find('.') == part.size() - 1) part.remove_suffix(1);
  if (!IsValidDosName(part)) return std::nullopt;
  return std::string(part);
}

}  // namespace

bool OutsideAscii(std::string_view dos_text) {
  return std::ranges::any_of(dos_text, [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

bool IsValidDosName(std::string_view name) {
  std::array<char, kFieldsLength> fields;
  return DosNameFields(name, fields);
}

// A second dot is refused as a character of the extension.
bool DosNameFields(std::string_view name, std::span<char, kFieldsLength> fields) {
  if (name.size() > kBaseLength + 1 + kExtensionLength) return false;
  const std::size_t dot = name.find('.');
  // Without a dot, `dot` is npos and substr takes the whole name. "ab.c" ends up as "AB", six
  // blanks, "C" and two blanks.
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension =
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength) return false;
  if (dot != std::string_view::npos && (extension.empty() || extension.size() > kExtensionLength))
    return false;
  std::fill(fields.begin(), fields.end(), ' ');
  return FillField(base, fields.data()) && FillField(extension, fields.data() + kBaseLength);
}

std::string_view NameOfFields(std::string_view fields, std::span<char, kMaxNameLength> name) {
  std::size_t length = 0;
  for (std::size_t i = 0; i < kBaseLength && fields[i] != ' '; ++i) name[length++] = fields[i];
  if (fields[kBaseLength] != ' ') {
    name[length++] = '.';
    for (std::size_t i = kBaseLength; i < kFieldsLength && fields[i] != ' '; ++i) name[length++] = fields[i];
  }
  return {name.data(), length};
}

std::string NameOfFields(std::string_view fields) {
  std::array<char, kMaxNameLength> name;
  return std::string(NameOfFields(fields, name));
}

bool IsDeviceName(std::string_view name) {
  // DOS's own, then those of drivers DOSBox has built in: its EMS driver
  // and its CD-ROM driver are there by default.
  static constexpr std::string_view kDevices[] = {"CON",  "NUL",    "AUX",      "PRN",    "COM1",
                                                  "COM2", "COM3",   "COM4",     "LPT1",   "LPT2",
                                                  "LPT3", "CLOCK$", "EMMXXXX0", "MSCD001"};
  const std::string_view base = name.substr(0, name.find('.'));
  for (const auto device : kDevices) {
    if (EqualIgnoringCase(base, device)) return true;
  }
  return false;
}

bool HasDrive(std::string_view typed) { return typed.size() >= 2 && typed[1] == ':'; }

char DriveOf(std::string_view typed, char current) { return UpperChar(HasDrive(typed) ? typed[0] : current); }

std::string_view AfterDrive(std::string_view typed) { return typed.substr(HasDrive(typed) ? 2 : 0); }

Outcome<DosPath> TryParseDosPath(std::string_view typed, char current_drive,
                                 const std::map<char, std::string>& current_dirs) {
  if (typed.size() > kMaxPathLength) return kBadFileName;
  DosPath path;
  path.drive = DriveOf(typed, current_drive);
  if (HasDrive(typed) && (path.drive < 'A' || path.drive > 'Z')) return kBadFileName;
  typed = AfterDrive(typed);
  if (!typed.empty() && IsSeparator(typed.front())) {
    typed.remove_prefix(1);
  } else if (const auto current = current_dirs.find(path.drive); current != current_dirs.end()) {
    path.components = SplitAbsolute(current->second);
    path.steps = path.components;
  }
  if (typed.empty()) return path;

  std::size_t start = 0;
  while (true) {
    std::size_t end = start;
    while (end < typed.size() && !IsSeparator(typed[end])) ++end;
    const std::string_view part = typed.substr(start, end - start);
    const bool last = end == typed.size();
    path.ends_in_name = false;
    if (part.empty()) {
      if (!last) return kBadFileName;  // "\\" inside a path
    } else if (part == ".") {
    } else if (part == "..") {
      if (!path.components.empty()) {
        path.components.pop_back();
        path.steps.emplace_back("..");
      }
    } else {
      auto name = NormalisedName(part);
      if (!name) return kBadFileName;
      path.components.push_back(std::move(*name));
      path.steps.push_back(path.components.back());
      path.ends_in_name = true;
    }
    if (last) break;
    start = end + 1;
    if (start == typed.size()) {  // a trailing separator names a directory
      path.ends_in_name = false;
      break;
    }
  }
  if (JoinAbsolute(path.components).size() + 2 > kMaxPathLength) return kBadFileName;
  return path;
}

std::vector<std::string> SplitAbsolute(std::string_view dos_dir) {
  std::vector<std::string> components;
  std::size_t start = 0;
  while (start < dos_dir.size()) {
    auto end = dos_dir.find('\\', start);
    if (end == std::string_view::npos) end = dos_dir.size();
    // Empty pieces are skipped, which drops the one before the leading backslash and makes "\" an
    // empty list.
    if (end > start) components.emplace_back(dos_dir.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

std::string JoinAbsolute(const std::vector<std::string>& components) {
  if (components.empty()) return "\\";
  std::string joined;
  for (const auto& component : components) joined += "\\" + component;
  return joined;
}

std::string HostSpelling(std::string_view dos_name) {
  std::string host;
  for (const char c : dos_name) {
    const auto code = static_cast<std::uint8_t>(c);
    host += code < 0x80 ? std::string(1, c) : Utf8(Cp437ToUnicode(code));
  }
  return host;
}

// Decodes UTF-8 by hand: the lead byte gives the length and top bits, each following byte six
// more. The bytes C3 87 give 3 * 64 + 7 = 0xC7, which is byte 0x80 in CP437. ASCII passes
// unchanged, so the result is not yet a valid DOS name.
std::optional<std::string> DosSpelling(std::string_view host_name) {
  std::string dos_name;
  std::size_t i = 0;
  while (i < host_name.size()) {
    const auto lead = static_cast<std::uint8_t>(host_name[i]);
    std::size_t length = 1;
    char32_t ch = lead;
    if (lead >= 0x80) {
      if ((lead & 0xE0) == 0xC0) {
        length = 2, ch = lead & 0x1F;
      } else if ((lead & 0xF0) == 0xE0) {
        length = 3, ch = lead & 0x0F;
      } else {
        return std::nullopt;  // 4-byte characters lie outside CP437 anyway
      }
      // A character cut off at the end of the name must be refused before the loop reads its
      // missing bytes.
      if (i + length > host_name.size()) return std::nullopt;
      for (std::size_t k = 1; k < length; ++k) {
        const auto next = static_cast<std::uint8_t>(host_name[i + k]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        ch = (ch << 6) | (next & 0x3F);
      }
      // Only the high half: the control-range glyphs must not turn into
      // control characters inside a name.
      const auto code = UnicodeToCp437(ch);
      if (!code || *code < 0x80) return std::nullopt;
      dos_name += static_cast<char>(*code);
    } else {
      dos_name += static_cast<char>(lead);
    }
    i += length;
  }
  return dos_name;
}

bool HostNameFields(std::string_view host_name, std::span<char, kFieldsLength> fields) {
  // A CP437 character takes at most three bytes in UTF-8.
  if (host_name.size() > 3 * kMaxNameLength) return false;
  const bool plain = std::all_of(host_name.begin(), host_name.end(), [](char c) {
    const auto code = static_cast<unsigned char>(c);
    return code > ' ' && code < 0x7F;
  });
  if (plain) return DosNameFields(host_name, fields);
  const auto spelled = DosSpelling(host_name);
  return spelled && DosNameFields(*spelled, fields);
}

std::optional<std::string> HostNameFields(std::string_view host_name) {
  std::array<char, kFieldsLength> fields;
  if (!HostNameFields(host_name, fields)) return std::nullopt;
  return std::string(fields.data(), kFieldsLength);
}

std::optional<DosPattern> DosPattern::Parse(std::string_view pattern) {
  const auto parts = SplitName(pattern);
  if (!parts || parts->base.empty()) return std::nullopt;
  if (!AllAllowed(parts->base, true) || !AllAllowed(parts->extension, true)) return std::nullopt;
  DosPattern parsed;
  parsed.fields_ = PatternField(parts->base, kBaseLength) +
                   (parts->has_dot ? PatternField(parts->extension, kExtensionLength)
                                   : std::string(kExtensionLength, '?'));
  return parsed;
}

bool DosPattern::Matches(std::string_view name) const { return MatchesFields(Fields83(name)); }

bool DosPattern::MatchesHostName(std::string_view host_name) const {
  const auto dot = host_name.rfind('.');
  // A name whose only dot comes first is all base, so ".profile" is not taken for an extension
  // with nothing before it. "a.b.text" is split into "a.b" and "text", then cut to "tex".
  if (dot == std::string_view::npos || dot == 0) return MatchesFields(Fields(host_name, {}));
  return MatchesFields(Fields(host_name.substr(0, dot), host_name.substr(dot + 1)));
}

bool DosPattern::MatchesFields(std::string_view fields) const {
  // `fields` must hold at least 11 characters. "?" also matches a blank, which is how "*.*" finds
  // names without an extension. Only the candidate is upper-cased, since Parse has already done so
  // for the pattern.
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    if (fields_[i] != '?' && fields_[i] != UpperChar(fields[i])) return false;
  }
  return true;
}

std::string Fields83(std::string_view name) {
  std::string_view base = name;
  std::string_view extension;
  // Split at their first dot, these two would have an empty base; kept whole, they stand in the
  // base field as they are.
  if (name != "." && name != "..") {
    if (const auto dot = name.find('.'); dot != std::string_view::npos) {
      base = name.substr(0, dot);
      extension = name.substr(dot + 1);
    }
  }
  return Fields(base, extension);
}

}  // namespace mirvadex::platform::dos
