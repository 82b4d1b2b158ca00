#pragma once
// The text form of private profile files: [section] lines and key=value lines.
#include <optional>
#include <string>
#include <string_view>

namespace lumari {

// The value of the first `key` in the first `section` (names matched without case), with the
// blanks around it and one outer pair of matching quotes removed; nullopt when absent.
std::optional<std::string> FindProfileValue(std::string_view fileText, std::string_view section,
                                            std::string_view key);

// The file text with `key` set to `value`: an existing key keeps its place and spelling, a new key
// follows the last key of its section, a new section goes at the end. Every other line is kept.
// Lines are written with CR LF.
std::string SetProfileValue(std::string_view fileText, std::string_view section, std::string_view key,
                            std::string_view value);

// The value as written to the file, so that FindProfileValue gives `value` back exactly.
std::string EncodeProfileValue(std::string_view value);

// Integer reading of a value: its leading decimal digits, 0 when there are none.
unsigned ProfileInt(std::string_view value);

}  // namespace lumari
