// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/translate.h"

#include "base/text.h"

#include <algorithm>
#include <cctype>

namespace lumari::povrun {

namespace {

bool StartsSwitch(const std::string& word) { return !word.empty() && (word[0] == '+' || word[0] == '-'); }

// A decimal number as the 2.x fields hold it: digits with at most one point, and a sign.
bool DecimalNumber(const std::string& text) {
  std::size_t at = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
  bool digits = false, point = false;
  for (; at < text.size(); ++at) {
    if (std::isdigit(static_cast<unsigned char>(text[at])))
      digits = true;
    else if (text[at] == '.' && !point)
      point = true;
    else
      return false;
  }
  return digits;
}

// What a switch's value may be; the checks keep every value one option for 3.7.
enum class Value { None, Whole, Decimal, OptionalWhole, OptionalDecimal };

struct NumericRule {
  const char* name;  // as it follows the sign, longest first where names share a letter
  Value value;
  long least, most;  // for whole numbers
};

constexpr NumericRule kRules[] = {
    {"MV", Value::Decimal, 0, 0},
    {"MB", Value::OptionalWhole, 0, 1000000},
    {"SR", Value::Whole, 0, kMaxImageSide},
    {"ER", Value::Whole, 0, kMaxImageSide},
    {"SC", Value::Whole, 0, kMaxImageSide},
    {"EC", Value::Whole, 0, kMaxImageSide},
    {"W", Value::Whole, 1, kMaxImageSide},
    {"H", Value::Whole, 1, kMaxImageSide},
    {"Q", Value::Whole, 0, 9},
    {"R", Value::Whole, 1, 9},
    {"A", Value::OptionalDecimal, 0, 0},
    {"J", Value::OptionalDecimal, 0, 0},
    {"K", Value::Decimal, 0, 0},
    {"P", Value::None, 0, 0},
    {"V", Value::None, 0, 0},
    {"C", Value::None, 0, 0},
    {"X", Value::None, 0, 0},
};

// Why `value` does not suit the rule; empty when it does.
std::string CheckValue(const std::string& sw, const NumericRule& rule, const std::string& value) {
  const std::string quoted = "\"" + value + "\"";
  switch (rule.value) {
    case Value::None: return value.empty() ? "" : sw + ": " + quoted + " is more than the switch, which takes no value";
    case Value::OptionalDecimal:
      if (value.empty()) return "";
      [[fallthrough]];
    case Value::Decimal: return DecimalNumber(value) ? "" : sw + ": " + quoted + " is not a number";
    case Value::OptionalWhole:
      if (value.empty()) return "";
      [[fallthrough]];
    case Value::Whole: {
      const auto number = WholeNumber(value);
      if (!number) return sw + ": " + quoted + " is not a whole number";
      if (*number < rule.least || *number > rule.most)
        return sw + ": " + value + " is not between " + std::to_string(rule.least) + " and " +
               std::to_string(rule.most);
      return "";
    }
  }
  return "";
}

}  // namespace

std::vector<std::string> JoinWords(const std::vector<std::string>& words) {
  std::vector<std::string> joined;
  for (const std::string& word : words) {
    if (StartsSwitch(word) || joined.empty())
      joined.push_back(word);
    else
      joined.back() += " " + word;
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
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(body[0])));
    const std::string sign(1, s[0]);

    if (StartsWithCaseBlind(body, "MS")) {
      t.notes.push_back(s + " left out: POV-Ray 3.7 sizes its symbol table itself.");
      continue;
    }
    if (const auto rule = std::find_if(std::begin(kRules), std::end(kRules),
                                       [&](const NumericRule& r) { return StartsWithCaseBlind(body, r.name); });
        rule != std::end(kRules)) {
      const std::size_t nameLength = std::string_view(rule->name).size();
      const std::string value = body.substr(nameLength);
      // A minus switch only turns its option off.
      t.error =
          on ? CheckValue(sign + rule->name, *rule, value)
             : (value.empty() ? "" : sign + rule->name + ": \"" + value + "\" follows a switch that only turns off");
      if (!t.error.empty()) return t;
      const std::string name = rule->name;
      if (name == "X")
        t.abortWithKey = on;
      else
        t.switches.push_back(sign + name + value);
      if (name == "C") t.continueImage = on;
      if (name == "SR" && on) t.startRow = static_cast<int>(*WholeNumber(value));
      if (name == "ER" && on) t.endRow = static_cast<int>(*WholeNumber(value));
      if (name == "H" && on) t.height = static_cast<int>(*WholeNumber(value));
      continue;
    }
    switch (letter) {
      case 'I': t.input = body.substr(1); break;
      case 'O': t.output = body.substr(1); break;
      case 'L': t.libraryPaths.push_back(body.substr(1)); break;
      // The adapter and palette of +dXY mean nothing here; what survives is showing the image.
      case 'D':
        if (body.size() > 3 || !std::all_of(body.begin() + 1, body.end(),
                                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }))
          t.error = "+D: \"" + body.substr(1) + "\" is not a display adapter and palette";
        t.display = on;
        break;
      case 'B':
        t.notes.push_back(s + " left out: POV-Ray 3.7 buffers its output itself (its +B means bounding).");
        break;
      case 'F': {
        const char kind = body.size() > 1 ? static_cast<char>(std::toupper(static_cast<unsigned char>(body[1]))) : 'T';
        const bool depthOnly = body.size() <= 2 || std::all_of(body.begin() + 2, body.end(), [](char c) {
                                 return std::isdigit(static_cast<unsigned char>(c)) != 0;
                               });
        if (!on)
          t.format = Format::None;
        else if (kind == 'T' && depthOnly)
          t.format = Format::Targa;
        else if (kind == 'D' && depthOnly)
          t.format = Format::Dump;
        else if (kind == 'R' && depthOnly)
          t.format = Format::Raw;
        else
          t.error = "the output format of " + s + " is not one POV-Ray 2.0 knew (T, D or R)";
        break;
      }
      default: t.error = "the switch " + s + " is not one POV-Ray 2.0 knew"; break;
    }
    if (!t.error.empty()) return t;
  }
  return t;
}

std::optional<std::string> QuoteForPovray(const std::string& path) {
  if (path.find_first_of("\"\r\n") != std::string::npos) return std::nullopt;
  return "\"" + path + "\"";
}

}  // namespace lumari::povrun
