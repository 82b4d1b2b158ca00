// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/translate.h"

#include "base/text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <limits>
#include <sstream>

namespace lumari::povrun {

namespace {

// Needs only a first character of '+' or '-'.
bool StartsSwitch(const std::string& word) { return !word.empty() && (word[0] == '+' || word[0] == '-'); }

// A decimal number as the 2.x fields hold it: digits with at most one point, and a sign.
bool DecimalNumber(const std::string& text) {
  // The sign is optional, and at least one digit is needed. For example, "-.5" and "5." pass,
  // while "1.2.3", "." and "+" fail.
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

bool AllDigits(std::string_view text) {
  // Also true for an empty view, so "+FT" (nothing after the letter) passes the format check.
  return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// Used as an upper limit that every number meets; CheckValue then says "less than" instead of
// "between".
constexpr double kNoLimit = std::numeric_limits<double>::infinity();

// What follows a switch's name after "+".
enum class Value { None, Whole, Decimal, OptionalWhole, OptionalDecimal, Path, Display, Format };

// One switch of the 1.0/2.0 dialect in its whole form.
struct Rule {
  // kRules is searched in order by a case-blind prefix, and the first match wins. A short name
  // placed above a longer one that begins with it would hide the longer one.
  const char* name;  // as it follows the sign; longer names first where they share a letter
  Value value;
  bool minus;           // "-NAME", alone, turns it off
  // Unused (0) for the kinds that take no number.
  double least, most;   // for numbers
  const char* example;  // the switch as it is written, for messages
};

constexpr Rule kRules[] = {
    {"MV", Value::Decimal, false, 1.0, 3.7, "+MV2.0"},
    {"MB", Value::OptionalWhole, true, 0, 1000000, "+MB25 or -MB"},
    {"MS", Value::Whole, false, 0, 1000000, "+MS1000"},
    {"SR", Value::Whole, false, 1, kMaxImageSide, "+SR1"},
    {"ER", Value::Whole, false, 1, kMaxImageSide, "+ER100"},
    {"SC", Value::Whole, false, 1, kMaxImageSide, "+SC1"},
    {"EC", Value::Whole, false, 1, kMaxImageSide, "+EC100"},
    {"W", Value::Whole, false, 1, kMaxImageSide, "+W640"},
    {"H", Value::Whole, false, 1, kMaxImageSide, "+H480"},
    {"Q", Value::Whole, false, 0, 9, "+Q9"},
    {"R", Value::Whole, false, 1, 9, "+R3"},
    {"A", Value::OptionalDecimal, true, 0, 1, "+A, +A0.3 or -A"},
    {"J", Value::OptionalDecimal, true, 0, kNoLimit, "+J, +J1.0 or -J"},
    {"K", Value::Decimal, false, -kNoLimit, kNoLimit, "+K0.5"},
    {"P", Value::None, true, 0, 0, "+P or -P"},
    {"V", Value::None, true, 0, 0, "+V or -V"},
    {"C", Value::None, true, 0, 0, "+C or -C"},
    {"X", Value::None, true, 0, 0, "+X or -X"},
    {"B", Value::OptionalWhole, true, 0, 1000000, "+B64 or -B"},
    {"D", Value::Display, true, 0, 0, "+d0 to +dI with a palette 0, 3, H or T after it, or -D"},
    {"F", Value::Format, true, 0, 0, "+FT, +FD, +FR or -F"},
    {"I", Value::Path, false, 0, 0, "+Iscene.pov"},
    {"O", Value::Path, false, 0, 0, "+Oimage.tga"},
    {"L", Value::Path, false, 0, 0, "+L/usr/share/povray/include"},
};

// A limit of the table as it is written: "1", "3.7".
std::string Number(double value) {
  // Default stream formatting, so 1 prints as "1" and 3.7 as "3.7".
  std::ostringstream text;
  text << value;
  return text.str();
}

// Why `value`, which follows "+" and the rule's name, does not suit the rule; empty when it does.
std::string CheckValue(const Rule& rule, const std::string& value) {
  // Messages name the switch in the table's upper case, whatever case the user typed. For example,
  // "+R12" gives "+R: 12 is not between 1 and 9", and "+J-1" gives "+J: -1 is less than 0".
  const std::string sw = std::string("+") + rule.name, quoted = "\"" + value + "\"";
  const auto inRange = [&](double number) {
    if (number >= rule.least && number <= rule.most) return std::string();
    if (rule.most == kNoLimit) return sw + ": " + value + " is less than " + Number(rule.least);
    return sw + ": " + value + " is not between " + Number(rule.least) + " and " + Number(rule.most);
  };
  switch (rule.value) {
    case Value::None: return value.empty() ? "" : sw + ": " + quoted + " is more than the switch, which takes no value";
    case Value::OptionalDecimal:
      // An empty optional value means the switch stands alone, as in "+A".
      if (value.empty()) return "";
      [[fallthrough]];
    case Value::Decimal:
      return DecimalNumber(value) ? inRange(std::strtod(value.c_str(), nullptr))
                                  : sw + ": " + quoted + " is not a number";
    case Value::OptionalWhole:
      if (value.empty()) return "";
      [[fallthrough]];
    case Value::Whole: {
      const auto number = WholeNumber(value);
      return number ? inRange(static_cast<double>(*number)) : sw + ": " + quoted + " is not a whole number";
    }
    case Value::Display: {
      // A missing adapter or palette counts as '0', so "+D" alone passes. "+D1H" passes, "+DJ"
      // fails on the adapter, and "+D123" fails on length.
      const auto adapter = value.size() > 0 ? std::toupper(static_cast<unsigned char>(value[0])) : '0';
      const auto palette = value.size() > 1 ? std::toupper(static_cast<unsigned char>(value[1])) : '0';
      const bool known = value.size() <= 2 && (std::isdigit(adapter) || (adapter >= 'A' && adapter <= 'I')) &&
                         std::string_view("03HT").find(static_cast<char>(palette)) != std::string_view::npos;
      return known ? "" : "+D: \"" + value + "\" is not a display adapter (0 to 9, A to I) and palette (0, 3, H, T)";
    }
    case Value::Format: {
      // An empty value means T. Only digits may follow the letter, so "+FT24" passes and "+FX"
      // fails.
      const char kind = value.empty() ? 'T' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
      const bool known = std::string_view("TDR").find(kind) != std::string_view::npos &&
                         AllDigits(std::string_view(value).substr(value.empty() ? 0 : 1));
      return known ? "" : "+F: \"" + value + "\" is not an output format POV-Ray 2.0 knew (T, D or R)";
    }
    case Value::Path: return "";
  }
  return "";
}

// 3.7 takes the threshold after +A only in the form 0.ddd; its option name takes every number.
std::vector<std::string> AntialiasSwitches(std::string value) {
  // Reached only with a value CheckValue accepted as 0 to 1. For example, "+.3" becomes ".3", then
  // "0.3", giving {"+A","Antialias_Threshold=0.3"}; "1" gives "Antialias_Threshold=1".
  if (value.empty()) return {"+A"};
  if (value[0] == '+') value.erase(0, 1);
  if (value[0] == '.') value.insert(value.begin(), '0');
  return {"+A", std::string("Antialias_Threshold=").append(value)};
}

// Called only after CheckValue accepted the value as a whole number within its range; the
// dereference relies on that.
int Whole(const std::string& value) { return static_cast<int>(*WholeNumber(value)); }

// What one checked switch does to the translation.
void Take(const std::string& name, bool on, const std::string& value, const std::string& word, Translation& t) {
  if (name == "I") {
    t.input = value;
  } else if (name == "O") {
    t.output = value;
  } else if (name == "L") {
    t.libraryPaths.push_back(value);
  } else if (name == "MS") {
    t.notes.push_back(word + " left out: POV-Ray 3.7 sizes its symbol table itself.");
  } else if (name == "B") {
    t.notes.push_back(word + " left out: POV-Ray 3.7 buffers its output itself (its +B means bounding).");
  } else if (name == "D") {
    // The adapter and palette mean nothing here; what survives is showing the image.
    t.display = on;
  } else if (name == "F") {
    const char kind = value.empty() ? 'T' : static_cast<char>(std::toupper(static_cast<unsigned char>(value[0])));
    // "-F" gives no output; D gives Dump, R gives Raw, and anything else, T or no letter, gives
    // Targa.
    t.format = !on ? Format::None : kind == 'D' ? Format::Dump : kind == 'R' ? Format::Raw : Format::Targa;
  } else if (name == "X") {
    t.abortWithKey = on;
  } else if (name == "W") {
    t.width = Whole(value);
  } else if (name == "H") {
    t.height = Whole(value);
  } else if (name == "SR") {
    t.startRow = Whole(value);
  } else if (name == "ER") {
    t.endRow = Whole(value);
  } else if (name == "SC") {
    t.startColumn = Whole(value);
  } else if (name == "EC") {
    t.endColumn = Whole(value);
  } else if (name == "A" && on) {
    for (std::string& sw : AntialiasSwitches(value)) t.switches.push_back(std::move(sw));
  } else {
    if (name == "C") t.continueImage = on;
    // "-A" also ends up here. The switch is rebuilt from its sign, the table's name and the value,
    // so "+q9" becomes "+Q9" and "-c" becomes "-C", which also sets continueImage to false.
    t.switches.push_back(std::string(1, word[0]) + name + value);
  }
}

}  // namespace

// Words not starting with '+' or '-' join the word before them with one space, so a path split at
// blanks comes back together. For example, "+Imy" and "scene.pov" give "+Imy scene.pov". A first
// word that is not a switch stands alone, and Translate then refuses it.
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
  // Removes words that were empty or all blanks, which the trimming above turns into empty
  // strings.
  std::erase(joined, std::string());
  return joined;
}

// Only lines whose first non-blank is ';' are comments. Words are split at spaces, tabs and \r,
// then rejoined by JoinWords. For example, "+W320 +H200\n; note\n+Ia b.pov" gives
// {"+W320","+H200","+Ia b.pov"}.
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

// Switches are taken in order, so a later +W or +O replaces an earlier one, while +L adds to the
// list. The first bad switch stops the loop and returns what was built so far, with error set.
Translation Translate(const std::vector<std::string>& switches) {
  Translation t;
  for (const std::string& s : switches) {
    const auto notASwitch = [&](const std::string& why) {
      return "\"" + s + "\" is not a switch of POV-Ray 2.0" + (why.empty() ? "" : ": " + why);
    };
    // Refuses "+" or "-" alone, and words with no sign.
    if (s.size() < 2 || !StartsSwitch(s)) {
      t.error = notASwitch("");
      return t;
    }
    const bool on = s[0] == '+';
    const std::string body = s.substr(1);
    const auto rule = std::find_if(std::begin(kRules), std::end(kRules),
                                   [&](const Rule& r) { return StartsWithCaseBlind(body, r.name); });
    if (rule == std::end(kRules)) {
      t.error = notASwitch("");
      return t;
    }
    const std::string name = rule->name;
    const std::string value = body.substr(name.size());
    // For example, "-W" gives "\"-W\" is not a switch of POV-Ray 2.0: W is written +W640".
    if (!on && !rule->minus) {
      t.error = notASwitch(name + " is written " + rule->example);
      return t;
    }
    if (!on && !value.empty()) {
      t.error = notASwitch("-" + name + " stands alone (" + rule->example + ")");
      return t;
    }
    // Values are checked only after '+'; a '-' switch has already been required to carry none.
    if (on) t.error = CheckValue(*rule, value);
    if (!t.error.empty()) return t;

    Take(name, on, value, s, t);
  }
  return t;
}

}  // namespace lumari::povrun
