// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile_text.h"

#include "base/text.h"

#include <vector>

namespace lumari {

namespace {

// Reads and rewrites private profile text line by line. ForEachLine splits the text, Parse sorts
// each line into a section header, a key line or other, and FindSection bounds a section from its
// first matching header to the next header. Readers take the first matching key of that section
// and unquote it; writers encode values with EncodeProfileValue so they read back unchanged, and
// rejoin every line with CR LF, putting a leading byte order mark back through StartLike.
constexpr std::string_view kBlanks = " \t";
// What some editors put at the start of a UTF-8 file.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Calls `line` for each line of `text`, until it returns false. A line ends at CR LF, at LF or at
// a lone CR, as an old Mac editor ended it; a byte order mark before the first line is no part of it.
template <typename Line>
void ForEachLine(std::string_view text, Line&& line) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  while (!text.empty()) {
    const auto end = text.find_first_of("\r\n");
    // With no break left, end is npos and substr gives the rest as the last line; a text ending in
    // a break yields no empty last line, since the loop stops on empty text.
    if (!line(text.substr(0, end)) || end == std::string_view::npos) return;
    // For "a\r\nb", end is 1 and the next byte is LF, so two bytes go and the next line is "b"; a
    // CR not followed by LF drops one.
    const bool crLf = text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n';
    text.remove_prefix(end + (crLf ? 2 : 1));
  }
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  ForEachLine(text, [&](std::string_view line) {
    lines.push_back(line);
    return true;
  });
  return lines;
}

// A file that began with a byte order mark keeps it.
std::string StartLike(std::string_view fileText) {
  // SplitLines drops the mark, so writers put it back before the first line.
  return std::string(fileText.starts_with(kByteOrderMark) ? kByteOrderMark : std::string_view());
}

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  // Only spaces and tabs count as blanks; an all-blank line becomes empty.
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Map keys and lookups both pass through this, so key names match without regard to case.
std::string Lowered(std::string_view s) {
  std::string lower(s);
  for (char& c : lower) c = AsciiLower(c);
  return lower;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name
  std::string_view value;  // raw value, trimmed
};

ParsedLine Parse(std::string_view raw) {
  const std::string_view line = Trim(raw);
  // A semicolon starts a comment; a line with no leading '[' and no '=' is also Other, and writers
  // copy it unchanged.
  if (line.empty() || line.front() == ';') return {};
  if (line.front() == '[') {
    const auto close = line.find(']');
    // For "[Main] x", close is 5 and the name is "Main"; with no ']' the name runs to the end of
    // the line.
    return {LineKind::Section, Trim(line.substr(1, close == std::string_view::npos ? close : close - 1)), {}};
  }
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  // The first '=' splits the line: "a=b=c" gives key "a" and value "b=c".
  return {LineKind::Key, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string Unquote(std::string_view value) {
  // One pair of the same quote is removed: 'x' gives x, while a value opening with " and closing
  // with ' keeps both.
  if (value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  // A value is a C string to its readers.
  return std::string(value.substr(0, value.find('\0')));
}

// The lines of the first section named `section`: its header line and the index past its last line.
struct SectionRange {
  std::size_t header;
  std::size_t end;
};

std::optional<SectionRange> FindSection(const std::vector<std::string_view>& lines, std::string_view section) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ParsedLine p = Parse(lines[i]);
    if (p.kind != LineKind::Section || !EqualCaseBlind(p.name, section)) continue;
    // The section runs to the next header or the end of the text; comment and other lines inside
    // belong to it.
    std::size_t end = i + 1;
    while (end < lines.size() && Parse(lines[end]).kind != LineKind::Section) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

}  // namespace

std::string ReadBackValue(std::string_view value) {
  // The view is given three bytes so that the NUL is searched for too.
  return std::string(value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3))));
}

ProfileSection::ProfileSection(std::string_view fileText, std::string_view section) {
  enum { Before, Inside } where = Before;
  ForEachLine(fileText, [&](std::string_view raw) {
    const ParsedLine p = Parse(raw);
    if (p.kind == LineKind::Section) {
      if (where == Inside) return false;  // only the first section of the name counts
      if (EqualCaseBlind(p.name, section)) where = Inside;
    } else if (where == Inside && p.kind == LineKind::Key) {
      // try_emplace keeps the first value of a repeated key, as FindProfileValue does.
      values_.try_emplace(Lowered(p.name), Unquote(p.value));
    }
    return true;
  });
}

std::optional<std::string> ProfileSection::Find(std::string_view key) const {
  const auto found = values_.find(Lowered(key));
  if (found == values_.end()) return std::nullopt;
  return found->second;
}

std::optional<std::string> FindProfileValue(std::string_view fileText, std::string_view section, std::string_view key) {
  const auto lines = SplitLines(fileText);
  const auto range = FindSection(lines, section);
  if (!range) return std::nullopt;
  for (std::size_t i = range->header + 1; i < range->end; ++i) {
    const ParsedLine p = Parse(lines[i]);
    if (p.kind == LineKind::Key && EqualCaseBlind(p.name, key)) return Unquote(p.value);
  }
  return std::nullopt;
}

std::string EncodeProfileValue(std::string_view value) {
  // A line break would end the line and start another key: the value ends there.
  value = value.substr(0, value.find_first_of("\r\n"));
  const bool blankAtEnd = !value.empty() && (kBlanks.find(value.front()) != std::string_view::npos ||
                                             kBlanks.find(value.back()) != std::string_view::npos);
  const bool looksQuoted = value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
  // A value " a" is written as " a" inside double quotes, so trimming on reading cannot eat the
  // blank and Unquote gives it back; a value already in matching quotes gets one more pair for
  // Unquote to strip.
  if (blankAtEnd || looksQuoted) return std::string("\"").append(value).append("\"");
  return std::string(value);
}

std::string SetProfileValue(std::string_view fileText, std::string_view section, std::string_view key,
                            std::string_view value) {
  auto lines = SplitLines(fileText);
  const std::string encoded = EncodeProfileValue(value);
  std::string newLine;

  const auto range = FindSection(lines, section);
  std::size_t insertAt = lines.size();
  std::string sectionHeader;
  bool replace = false;
  if (!range) {
    sectionHeader.append("[").append(section).append("]");
    newLine = std::string(key) + "=" + encoded;
  } else {
    // With no keys the new line goes right after the header; each key line passed moves it past
    // that key, ending after the section's last key.
    insertAt = range->header + 1;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      const ParsedLine p = Parse(lines[i]);
      if (p.kind != LineKind::Key) continue;
      if (EqualCaseBlind(p.name, key)) {
        // The existing name keeps its spelling; only the value changes.
        newLine = std::string(p.name) + "=" + encoded;
        insertAt = i;
        replace = true;
        break;
      }
      insertAt = i + 1;
    }
    if (!replace) newLine = std::string(key) + "=" + encoded;
  }

  std::string out = StartLike(fileText);
  out.reserve(fileText.size() + newLine.size() + sectionHeader.size() + 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // The new line is written before line insertAt; when it replaces that line the old one is
    // skipped.
    if (i == insertAt) out.append(newLine).append("\r\n");
    if (i == insertAt && replace) continue;
    out.append(lines[i]).append("\r\n");
  }
  // insertAt is the line count when the section is absent or its insertion point lies past the
  // last line; the line then goes at the end, after a new header if one is needed.
  if (insertAt == lines.size()) {
    if (!sectionHeader.empty()) out.append(sectionHeader).append("\r\n");
    out.append(newLine).append("\r\n");
  }
  return out;
}

std::string SetProfileValues(std::string_view fileText, std::string_view section,
                             const std::vector<std::pair<std::string, std::string>>& values) {
  if (values.empty()) return std::string(fileText);
  // Each key once, at its first place, with its last value.
  std::vector<std::pair<std::string, std::string>> keys;
  std::unordered_map<std::string, std::size_t> byName;
  for (const auto& [key, value] : values) {
    // For ("Size","1"), ("size","2"), ("New","x"), keys becomes ("Size","2"), ("New","x").
    const auto [at, added] = byName.try_emplace(Lowered(key), keys.size());
    if (added)
      keys.emplace_back(key, EncodeProfileValue(value));
    else
      keys[at->second].second = EncodeProfileValue(value);
  }
  std::vector<bool> placed(keys.size(), false);

  const auto lines = SplitLines(fileText);
  const auto range = FindSection(lines, section);
  // New keys follow the section's last key, or its header when it has none.
  std::size_t insertAfter = lines.size();
  if (range) {
    insertAfter = range->header;
    for (std::size_t i = range->header + 1; i < range->end; ++i)
      if (Parse(lines[i]).kind == LineKind::Key) insertAfter = i;
  }
  std::string out = StartLike(fileText);
  out.reserve(fileText.size() + 64 * keys.size() + section.size() + 8);
  const auto appendNewKeys = [&] {
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (!placed[k]) out.append(keys[k].first).append("=").append(keys[k].second).append("\r\n");
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // Only lines strictly inside the section are parsed, so same-named keys elsewhere are copied
    // unchanged.
    const ParsedLine p = range && i > range->header && i < range->end ? Parse(lines[i]) : ParsedLine{};
    const auto found = p.kind == LineKind::Key ? byName.find(Lowered(p.name)) : byName.end();
    // Only a key's first line in the section is rewritten; later repeats are copied, as
    // SetProfileValue replaces only the first.
    if (found != byName.end() && !placed[found->second]) {
      placed[found->second] = true;
      out.append(p.name).append("=").append(keys[found->second].second).append("\r\n");
    } else {
      out.append(lines[i]).append("\r\n");
    }
    // insertAfter is the section's last key line or its header, so every existing key is placed by
    // then and only new keys follow; with no section it equals the line count and never matches.
    if (i == insertAfter) appendNewKeys();
  }
  // A missing section goes at the end, with its keys in first-seen order.
  if (!range) {
    out.append("[").append(section).append("]\r\n");
    appendNewKeys();
  }
  return out;
}

unsigned ProfileInt(std::string_view value) {
  unsigned result = 0;
  for (char c : value) {
    // No sign or leading blank is read: "-5" and " 7" give 0, "12ab" gives 12; too many digits
    // wrap around in unsigned arithmetic.
    if (c < '0' || c > '9') break;
    result = result * 10 + static_cast<unsigned>(c - '0');
  }
  return result;
}

}  // namespace lumari
