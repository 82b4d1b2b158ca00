// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A few lines of timing for the benchmark programs: they print figures and never fail.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace lumari::bench {

// Median seconds of `rounds` runs of `body`, each run `reps` times.
template <typename F>
double MedianSeconds(int rounds, int reps, F&& body) {
  std::vector<double> samples;
  for (int r = 0; r < rounds; ++r) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < reps; ++i) body();
    samples.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / reps);
  }
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

inline void PrintRatio(const char* what, const char* a, double ta, const char* b, double tb) {
  std::printf("%-34s %-28s %10.2f us\n", what, a, ta * 1e6);
  std::printf("%-34s %-28s %10.2f us\n", "", b, tb * 1e6);
  std::printf("%-34s %-28s %10.2f\n", "", "ratio", ta / tb);
}

}  // namespace lumari::bench
