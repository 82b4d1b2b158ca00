#include "platform/profile_text.h"

#include <vector>

namespace lumari {

namespace {

constexpr std::string_view kBlanks = " \t";

std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

bool EqualCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

enum class LineKind { Other, Section, Key };

struct ParsedLine {
  LineKind kind = LineKind::Other;
  std::string_view name;   // section or key name
  std::string_view value;  // raw value, trimmed
};

ParsedLine Parse(std::string_view raw) {
  const std::string_view line = Trim(raw);
  if (line.empty() || line.front() == ';') return {};
  if (line.front() == '[') {
    const auto close = line.find(']');
    return {LineKind::Section, Trim(line.substr(1, close == std::string_view::npos ? close : close - 1)), {}};
  }
  const auto eq = line.find('=');
  if (eq == std::string_view::npos) return {};
  return {LineKind::Key, Trim(line.substr(0, eq)), Trim(line.substr(eq + 1))};
}

std::string Unquote(std::string_view value) {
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
    std::size_t end = i + 1;
    while (end < lines.size() && Parse(lines[end]).kind != LineKind::Section) ++end;
    return SectionRange{i, end};
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view fileText, std::string_view section,
                                            std::string_view key) {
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
  if (blankAtEnd || looksQuoted) return "\"" + std::string(value) + "\"";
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
    sectionHeader = "[" + std::string(section) + "]";
    newLine = std::string(key) + "=" + encoded;
  } else {
    insertAt = range->header + 1;
    for (std::size_t i = range->header + 1; i < range->end; ++i) {
      const ParsedLine p = Parse(lines[i]);
      if (p.kind != LineKind::Key) continue;
      if (EqualCaseBlind(p.name, key)) {
        newLine = std::string(p.name) + "=" + encoded;
        insertAt = i;
        replace = true;
        break;
      }
      insertAt = i + 1;
    }
    if (!replace) newLine = std::string(key) + "=" + encoded;
  }

  std::string out;
  out.reserve(fileText.size() + newLine.size() + sectionHeader.size() + 8);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == insertAt) out.append(newLine).append("\r\n");
    if (i == insertAt && replace) continue;
    out.append(lines[i]).append("\r\n");
  }
  if (insertAt == lines.size()) {
    if (!sectionHeader.empty()) out.append(sectionHeader).append("\r\n");
    out.append(newLine).append("\r\n");
  }
  return out;
}

unsigned ProfileInt(std::string_view value) {
  unsigned result = 0;
  for (char c : value) {
    if (c < '0' || c > '9') break;
    result = result * 10 + static_cast<unsigned>(c - '0');
  }
  return result;
}

}  // namespace lumari
