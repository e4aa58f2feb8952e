// DOS names and paths as text: which names DOS accepts, how a typed path
// splits into drive and components, the 8.3 pattern match of dir, and the
// spelling of DOS names (CP437 bytes) on the host (UTF-8).
#pragma once

#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/run_time_error.h"
#include "platform/text.h"

namespace mirvadex::platform::dos {

inline constexpr std::size_t kMaxPathLength = 127;
// The longest directory DOS enters: "\ACAD\PROJECTS" has 14 characters
// after the drive.
inline constexpr std::size_t kMaxDirectoryLength = 63;
// The name (8) and extension (3) fields of a directory entry.
inline constexpr std::size_t kFieldsLength = 11;

// Whether DOS text (code page 437) has a character outside ASCII, 0x80 and
// up: each DOS spells such a name its own way on the host (code page 437 on
// FAT media, the host's bytes in DOSBox).
bool OutsideAscii(std::string_view dos_text);

// A name DOS would store: base of 1 to 8, optional extension of 1 to 3
// characters after one dot, none of the characters DOS refuses. No wildcards.
bool IsValidDosName(std::string_view name);

// The same rule giving the name's fields, upper-cased and blank-filled, in
// `fields`: false for a name DOS would not store (and `fields` then holds
// nothing of use). No copy and one table look-up a character, for the dir of
// a large directory.
bool DosNameFields(std::string_view name, std::span<char, kFieldsLength> fields);

// The longest DOS name: 8 characters, the dot and 3.
inline constexpr std::size_t kMaxNameLength = 12;

// The way back from the fields to the name they stand for: "PLAN1.DWG",
// "JOB1" for a name without an extension. Written into `name`, which the
// view then points into, with no allocation for the dir of a large
// directory.
std::string_view NameOfFields(std::string_view fields, std::span<char, kMaxNameLength> name);
std::string NameOfFields(std::string_view fields);

// CON, NUL, AUX, PRN, COM1 to COM4, LPT1 to LPT3 and CLOCK$, and the
// devices of DOSBox's drivers, EMMXXXX0 (EMS) and MSCD001 (CD-ROM), with or
// without an extension, in any case: DOS opens the device, never a file of
// that name.
bool IsDeviceName(std::string_view name);

// The drive part of a typed path: "D:\X" and "d:X" have one, whatever the
// character before the colon (parsing refuses one that is no letter, 64).
bool HasDrive(std::string_view typed);
// The drive a typed path is on, upper-cased: its own, or `current` for a
// path without one.
char DriveOf(std::string_view typed, char current);
// The rest of a typed path after its drive: "\X" of "D:\X"; a path without
// one as it is.
std::string_view AfterDrive(std::string_view typed);

// A typed path made absolute on its drive: "." and ".." applied (never above
// the root), components as typed.
struct DosPath {
  char drive = 'C';
  std::vector<std::string> components;
  // The same path before ".." is applied: names, and ".." for each step out.
  // DOS steps out of a directory only: "X.SCR\.." is no way back when X.SCR
  // is a file or nothing at all.
  std::vector<std::string> steps;
  // False when the path ends in a separator, ".", ".." or nothing after the
  // drive: it names a directory and no file.
  bool ends_in_name = false;
};

// `current_dirs` holds each drive's current directory ("\A\B"; a drive not
// in it stands at its root). 64 for a bad name or a path over 127
// characters.
Outcome<DosPath> TryParseDosPath(std::string_view typed, char current_drive,
                                 const std::map<char, std::string>& current_dirs);

// "\A\B" into {"A", "B"}; "\" into {}.
std::vector<std::string> SplitAbsolute(std::string_view dos_dir);
// {"A", "B"} into "\A\B"; {} into "\".
std::string JoinAbsolute(const std::vector<std::string>& components);

// DOS bytes (CP437) as a host file name (UTF-8), and back; nothing when a host
// name has a character CP437 lacks.
std::string HostSpelling(std::string_view dos_name);
std::optional<std::string> DosSpelling(std::string_view host_name);

// The fields of the DOS name that a host name spells (DosSpelling, then
// DosNameFields): false for a name DOS cannot show. A plain ASCII name needs
// no respelling, for the dir of a large directory.
bool HostNameFields(std::string_view host_name, std::span<char, kFieldsLength> fields);
std::optional<std::string> HostNameFields(std::string_view host_name);

// A dir pattern: name (8) and extension (3) fields, "*" filling the rest of its
// field with "?", "?" matching any one character, letters without regard to
// case. A pattern without a dot matches any extension.
class DosPattern {
 public:
  // Nothing for a pattern DOS would refuse (a character it does not allow,
  // a second dot, an empty name).
  static std::optional<DosPattern> Parse(std::string_view pattern);
  bool Matches(std::string_view name) const;
  // Whether a host name that DOS cannot hold would match, taken as base and
  // extension around its last dot.
  bool MatchesHostName(std::string_view host_name) const;
  // Whether a name given by its 8 + 3 fields (Fields83) matches.
  bool MatchesFields(std::string_view fields) const;

 private:
  std::string fields_;  // 11 characters, '?' for any
};

// Splits "NAME.EXT" (or "." and "..") into the 8 + 3 blank-filled fields.
std::string Fields83(std::string_view name);

}  // namespace mirvadex::platform::dos
