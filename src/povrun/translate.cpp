#include "povrun/translate.h"

#include <charconv>

namespace lumari::povrun {

namespace {

bool StartsSwitch(const std::string& word) { return !word.empty() && (word[0] == '+' || word[0] == '-'); }

bool StartsWithNoCase(const std::string& text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

std::optional<int> WholeNumber(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::vector<std::string> JoinWords(const std::vector<std::string>& words) {
  std::vector<std::string> joined;
  for (const std::string& word : words) {
    if (StartsSwitch(word) || joined.empty()) joined.push_back(word);
    else joined.back() += " " + word;
  }
  // A line that ends in a blank leaves nothing to join.
  for (std::string& s : joined)
    while (!s.empty() && s.back() == ' ') s.pop_back();
  std::erase(joined, std::string());
  return joined;
}

std::vector<std::string> DefaultSwitches(const std::string& text) {
  std::vector<std::string> words;
  std::size_t lineStart = 0;
  while (lineStart < text.size()) {
    std::size_t lineEnd = text.find('\n', lineStart);
    if (lineEnd == std::string::npos) lineEnd = text.size();
    const std::string line = text.substr(lineStart, lineEnd - lineStart);
    lineStart = lineEnd + 1;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == ';') continue;
    std::size_t at = first;
    while (at < line.size()) {
      const auto start = line.find_first_not_of(" \t\r", at);
      if (start == std::string::npos) break;
      const auto end = line.find_first_of(" \t\r", start);
      words.push_back(line.substr(start, end == std::string::npos ? std::string::npos : end - start));
      at = end == std::string::npos ? line.size() : end;
    }
  }
  return JoinWords(words);
}

Translation Translate(const std::vector<std::string>& switches) {
  Translation t;
  for (const std::string& s : switches) {
    if (s.size() < 2 || !StartsSwitch(s)) {
      t.error = "\"" + s + "\" is not a POV-Ray switch";
      return t;
    }
    const bool on = s[0] == '+';
    const std::string body = s.substr(1);
    const auto valueAfter = [&](std::size_t letters) { return body.substr(letters); };
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));

    if (StartsWithNoCase(body, "MV")) {
      t.switches.push_back(s);
    } else if (StartsWithNoCase(body, "MS")) {
      t.notes.push_back(s + " left out: POV-Ray 3.7 sizes its symbol table itself.");
    } else if (StartsWithNoCase(body, "MB")) {
      t.switches.push_back(s);
    } else if (StartsWithNoCase(body, "SR") || StartsWithNoCase(body, "ER")) {
      t.switches.push_back(s);
      (letter == 'S' ? t.startRow : t.endRow) = WholeNumber(valueAfter(2));
    } else if (StartsWithNoCase(body, "SC") || StartsWithNoCase(body, "EC")) {
      t.switches.push_back(s);
    } else {
      switch (letter) {
        case 'I': t.input = valueAfter(1); break;
        case 'O': t.output = valueAfter(1); break;
        case 'L': t.libraryPaths.push_back(valueAfter(1)); break;
        case 'P':
        case 'X':
        case 'V':
        case 'K':
        case 'W':
        case 'H':
        case 'Q':
        case 'A':
        case 'J':
        case 'R': t.switches.push_back(s); break;
        case 'C': t.continueImage = on; t.switches.push_back(s); break;
        // The adapter of +dXY means nothing here; what survives is showing the image.
        case 'D': t.display = on; break;
        case 'B':
          t.notes.push_back(s + " left out: POV-Ray 3.7 buffers its output itself (its +B means bounding).");
          break;
        case 'F':
          if (!on) t.format = Format::None;
          else if (body.size() == 1 || std::toupper(static_cast<unsigned char>(body[1])) == 'T') t.format = Format::Targa;
          else if (std::toupper(static_cast<unsigned char>(body[1])) == 'D') t.format = Format::Dump;
          else if (std::toupper(static_cast<unsigned char>(body[1])) == 'R') t.format = Format::Raw;
          else t.error = "the output format of " + s + " is not one POV-Ray 2.0 knew (T, D or R)";
          break;
        default: t.error = "the switch " + s + " is not one POV-Ray 2.0 knew"; break;
      }
    }
    if (!t.error.empty()) return t;
  }
  return t;
}

std::optional<std::string> QuoteForPovray(const std::string& value) {
  if (value.find('"') != std::string::npos) return std::nullopt;
  if (value.find_first_of(" \t") == std::string::npos) return value;
  return "\"" + value + "\"";
}

}  // namespace lumari::povrun
