// SPDX-License-Identifier: GPL-3.0-or-later
// The Open dialog's pattern match at its worst: stars that each could take any part of a long
// name that then fails at its end.
#include <cstdio>
#include <string>

#include "platform/wildcard.h"
#include "timing.h"

int main() {
  const std::string name(255, 'a');
  for (const int stars : {5, 10, 20, 40}) {
    std::string pattern;
    for (int i = 1; i < stars; ++i) pattern += "*a";
    pattern += "*b";
    bool matched = true;
    const double seconds =
        lumari::bench::MedianSeconds(5, 20, [&] { matched = lumari::MatchesWildcard(name, pattern); });
    std::printf("%2d stars (\"*a...*a*b\") against a 255-byte name  %10.2f us  (%s)\n", stars, seconds * 1e6,
                matched ? "matched" : "no match");
  }
}
