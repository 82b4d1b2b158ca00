// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text rules shared by the real controls and the in-memory form.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lumari {

// Every text read goes through an 80-byte buffer: at most 79 bytes, never half a character.
inline constexpr std::size_t kTextBufferSize = 80;

// The longest prefix of `text` of at most `maxBytes` bytes that does not split a UTF-8 sequence.
std::string_view CutText(std::string_view text, std::size_t maxBytes = kTextBufferSize - 1);

// Index of the first item that begins with `prefix`, ASCII letters compared without case; -1 if none.
int FindItemByPrefix(const std::vector<std::string>& items, std::string_view prefix);

}  // namespace lumari
