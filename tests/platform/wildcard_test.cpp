// SPDX-License-Identifier: GPL-3.0-or-later
// The Open dialog's patterns: what each matches, and patterns of many stars against long names,
// which a matcher that tries every split of the name takes minutes over.
#include <gtest/gtest.h>

#include <string>

#include "platform/wildcard.h"

namespace lumari {
namespace {

TEST(Wildcard, MatchesAsTheOpenDialogDid) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  };
  const Case cases[] = {
      {"chess.pov", "*.pov", true},
      {"CHESS.POV", "*.pov", true},
      {"chess.pov.bak", "*.pov", false},
      {"chess.tga", "*.pov", false},
      {"README", "*.*", true},
      {"", "*.*", true},
      {"README", "*.", false},
      {"a.inc", "?.inc", true},
      {"ab.inc", "?.inc", false},
      {"", "?", false},
      {"", "", true},
      {"x", "", false},
      {"abc", "a*c", true},
      {"ac", "a*c", true},
      {"abcbc", "a*bc", true},
      {"abcbd", "a*bc", false},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppx", false},
      {"a.b.c", "*.*.*", true},
      {"a.b", "*.*.*", false},
      {"anything", "**", true},
      {"a.pov", "**.*", true},
      {"apov", "**.*", false},
      {"caf\xe9.pov", "caf?.pov", true},
      {"star*name", "star\\*name", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWildcard(c.name, c.pattern), c.matches) << '"' << c.name << "\" against \"" << c.pattern << '"';
}

TEST(Wildcard, ManyStarsAgainstALongNameStillAnswer) {
  const std::string name(254, 'a');
  std::string stars;
  for (int i = 1; i < 20; ++i) stars += "*a";
  EXPECT_FALSE(MatchesWildcard(name, stars + "*b"));
  EXPECT_TRUE(MatchesWildcard(name + "b", stars + "*b"));
  EXPECT_FALSE(MatchesWildcard(std::string(60, 'a'), "*a*a*a*a*a*a*b"));
}

}  // namespace
}  // namespace lumari
