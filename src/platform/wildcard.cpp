// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/wildcard.h"

#include <cctype>
#include <cstddef>

namespace lumari {

namespace {

bool SameLetter(char a, char b) {
  return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
}

}  // namespace

bool MatchesWildcard(std::string_view name, std::string_view pattern) {
  if (pattern == "*.*") pattern = "*";
  std::size_t n = 0;
  std::size_t p = 0;
  // The last star seen, and where in the name the text after it is being tried. A mismatch
  // moves only that start on: what the earlier stars took can stay as it was, since the last
  // star can take anything that a longer earlier match would have left to it.
  std::size_t star = std::string_view::npos;
  std::size_t resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || SameLetter(pattern[p], name[n]))) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace lumari
