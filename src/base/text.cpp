// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace lumari {

// The length is decided from the lead byte alone. Bytes 0x80–0xC1 and 0xF5–0xFF never lead, so
// they give 0. For example, "é" is C3 A9: C3 lies in C2–DF, giving 2, and A9 is a continuation
// byte, so the result is 2.
std::size_t Utf8Length(std::string_view text) {
  if (text.empty()) return 0;
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                             : lead >= 0xE0 && lead <= 0xEF ? 3
                             : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                            : 0;
  // A sequence cut short by the end of the text also gives 0. For example, "\xE2\x82" alone is not
  // UTF-8.
  if (length == 0 || text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i)
    if ((b(i) & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing past U+10FFFF.
  if ((lead == 0xE0 && b(1) < 0xA0) || (lead == 0xED && b(1) > 0x9F) || (lead == 0xF0 && b(1) < 0x90) ||
      (lead == 0xF4 && b(1) > 0x8F))
    return 0;
  return length;
}

// Steps from sequence to sequence and fails at the first bad one. Empty text and plain ASCII both
// pass.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t n = Utf8Length(text.substr(at));
    if (n == 0) return false;
    at += n;
  }
  return true;
}

std::string_view CutText(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // Each call checks the whole text, not only the bytes up to the cut.
  if (!IsUtf8(text)) return text.substr(0, maxBytes);
  // text[maxBytes] exists here, because the text is longer than maxBytes. For example, with "aé"
  // and maxBytes 2, text[2] is A9, so end falls back to 1 and the result is "a". Valid UTF-8 makes
  // the loop stop within three steps.
  std::size_t end = maxBytes;
  // Step back over the continuation bytes of a character that the cut would split.
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// Bytes at 0x80 and above stay as they are, so UTF-8 characters compare byte for byte.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithCaseBlind(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (AsciiLower(text[i]) != AsciiLower(prefix[i])) return false;
  return true;
}

// Equal lengths plus a full prefix match mean the whole texts match.
bool EqualCaseBlind(std::string_view a, std::string_view b) {
  return a.size() == b.size() && StartsWithCaseBlind(a, b);
}

// from_chars takes a leading minus but no leading spaces. Trailing junk such as "12x" leaves end
// short of the text's end, and a value too big for long sets an error. Both give nullopt.
std::optional<long> WholeNumber(std::string_view text) {
  long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An empty prefix matches the first item, if there is one.
int FindItemByPrefix(const std::vector<std::string>& items, std::string_view prefix) {
  for (std::size_t i = 0; i < items.size(); ++i)
    if (StartsWithCaseBlind(items[i], prefix)) return static_cast<int>(i);
  return -1;
}

// At 1 GiB and above the value keeps one decimal and is not rounded up. Below that it is rounded
// up to whole units. For example, 1500 bytes is 1.46 KB, shown as "2 KB", and 1 byte is shown as
// "1 KB".
std::string ByteCount(std::uint64_t bytes) {
  char text[32];
  if (bytes >= (1ull << 30))
    std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / (1ull << 30));
  else if (bytes >= (1ull << 20))
    std::snprintf(text, sizeof text, "%.0f MB", std::ceil(static_cast<double>(bytes) / (1 << 20)));
  else
    std::snprintf(text, sizeof text, "%.0f KB", std::ceil(static_cast<double>(bytes) / (1 << 10)));
  return text;
}

// The 64-bit FNV-1a offset basis and prime. Sixteen hex digits plus the terminator fill name[17]
// exactly.
std::string StableName(std::string_view text) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const unsigned char c : text) hash = (hash ^ c) * 0x100000001b3u;
  char name[17];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
  return name;
}

}  // namespace lumari
