// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Text rules that know nothing of the platform: the 80-byte buffers, and names compared as the
// settings files and lists compare them, ASCII letters without case.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumari {

// Every text read goes through an 80-byte buffer: at most 79 bytes.
inline constexpr std::size_t kTextBufferSize = 80;

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0.
std::size_t Utf8Length(std::string_view text);
bool IsUtf8(std::string_view text);

// At most `maxBytes` bytes of `text`. A UTF-8 text loses no half character; any other text is
// single-byte (Windows-1252), where every byte is a character of its own.
std::string_view CutText(std::string_view text, std::size_t maxBytes = kTextBufferSize - 1);

// ASCII letters compared without case; every other byte as it is.
char AsciiLower(char c);
bool EqualCaseBlind(std::string_view a, std::string_view b);
bool StartsWithCaseBlind(std::string_view text, std::string_view prefix);

// The whole decimal number that is all of `text`, sign allowed; nullopt for anything else.
std::optional<long> WholeNumber(std::string_view text);

// A number of bytes as people read it: "12 KB", "5 MB", "1.2 GB" (rounded up below a GB).
std::string ByteCount(std::uint64_t bytes);

// 16 hexadecimal digits made from `text` (FNV-1a): short, stable names for files, not a defence
// against anyone.
std::string StableName(std::string_view text);

// Index of the first item that begins with `prefix`, compared without case; -1 if none.
int FindItemByPrefix(const std::vector<std::string>& items, std::string_view prefix);

}  // namespace lumari
