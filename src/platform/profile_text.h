// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text form of private profile files: [section] lines and key=value lines. A line ends at
// CR LF, LF or a lone CR; a UTF-8 byte order mark at the start is read through and kept.
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lumari {

// The value of the first `key` in the first `section` (names matched without case), with the
// blanks around it and one outer pair of matching quotes removed; nullopt when absent.
std::optional<std::string> FindProfileValue(std::string_view fileText, std::string_view section, std::string_view key);

// The file text with `key` set to `value`: an existing key keeps its place and spelling, a new key
// follows the last key of its section, a new section goes at the end. Every other line is kept.
// Lines are written with CR LF. The program writes through SetProfileValues; this one-key form is
// the plain statement of the rules, against which the tests hold SetProfileValues.
std::string SetProfileValue(std::string_view fileText, std::string_view section, std::string_view key,
                            std::string_view value);

// The file text with several keys of one section set in one pass: the same text that setting them
// one after another with SetProfileValue gives.
std::string SetProfileValues(std::string_view fileText, std::string_view section,
                             const std::vector<std::pair<std::string, std::string>>& values);

// The keys of the first `section` of a file text, read once: Find gives what FindProfileValue
// gives, without scanning the text again.
class ProfileSection {
 public:
  ProfileSection(std::string_view fileText, std::string_view section);
  std::optional<std::string> Find(std::string_view key) const;

 private:
  std::unordered_map<std::string, std::string> values_;  // by the key's name in lower case
};

// What a value reads back as once written: it ends at a line break or a NUL.
std::string ReadBackValue(std::string_view value);

// The value as written to the file, so that FindProfileValue gives `value` back exactly.
std::string EncodeProfileValue(std::string_view value);

// Integer reading of a value: its leading decimal digits, 0 when there are none.
unsigned ProfileInt(std::string_view value);

}  // namespace lumari
