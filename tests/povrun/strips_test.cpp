// SPDX-License-Identifier: GPL-3.0-or-later
// Strips of one render: where they meet, what each renders, how they are put together.
#include <gtest/gtest.h>

#include "povrun/farm.h"

namespace lumari::povrun {
namespace {

TEST(SplitIntoStrips, BordersFallOnTheBlockGridCountedFromTheFirstRow) {
  struct Case {
    int first, last, count;
    std::vector<std::pair<int, int>> rows;
  };
  for (const Case& c : std::vector<Case>{
           {1, 240, 2, {{1, 128}, {129, 240}}},            // 8 blocks: 4 and 4, the last one short
           {1, 240, 3, {{1, 64}, {65, 160}, {161, 240}}},  // 2, 3 and 3 blocks
           {5, 80, 3, {{5, 36}, {37, 68}, {69, 80}}},      // counted from row 5
           {1, 40, 8, {{1, 32}, {33, 40}}},                // no more strips than blocks
           {7, 7, 4, {{7, 7}}},
       }) {
    std::vector<std::pair<int, int>> rows;
    for (const Strip& strip : SplitIntoStrips(c.first, c.last, c.count))
      rows.emplace_back(strip.firstRow, strip.lastRow);
    EXPECT_EQ(rows, c.rows) << c.first << "-" << c.last << " in " << c.count;
  }
}

TEST(StripArguments, OwnRowsAndOutputNoDisplayNoContinue) {
  const std::vector<std::string> whole = {
      "/usr/bin/povray", "+I\"/s/a.pov\"", "+O\"/w/image.ppm\"", "+FP16", "+D", "+W64", "+SR5", "+ER60", "+V", "+C"};
  EXPECT_EQ(StripArguments(whole, Strip{1, 37, 60}, "\"/w/strip-1.ppm\""),
            (std::vector<std::string>{"/usr/bin/povray", "+I\"/s/a.pov\"", "+O\"/w/strip-1.ppm\"", "+FP16", "+W64",
                                      "+V", "-D", "+SR37", "+ER60"}));
}

// Strips render the rows a single render renders, and refuse the lines it refuses, with its words.
TEST(PlanStrips, TheRowsAndRefusalsOfASingleRender) {
  struct Case {
    std::vector<std::string> line;
    std::vector<std::pair<int, int>> rows;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {{1, 64}, {65, 120}}},
           {{"+SR1", "+ER1"}, {{1, 2}}},  // 3.7 cannot be told row 1 alone: 1 and 2, cut later
           {{"+SR100"}, {{100, 120}}},
       }) {
    const auto strips = PlanStrips(Translate(c.line), {160, 120}, 2);
    ASSERT_TRUE(std::holds_alternative<std::vector<Strip>>(strips)) << std::get<std::string>(strips);
    std::vector<std::pair<int, int>> rows;
    for (const Strip& strip : std::get<std::vector<Strip>>(strips)) rows.emplace_back(strip.firstRow, strip.lastRow);
    EXPECT_EQ(rows, c.rows) << testing::PrintToString(c.line);
  }
  for (const std::vector<std::string>& line :
       std::vector<std::vector<std::string>>{{"+SR30", "+ER10"}, {"+SR100", "+ER200"}, {"+SR300"}, {"+SC5", "+EC4"}}) {
    const auto strips = PlanStrips(Translate(line), {160, 120}, 2);
    ASSERT_TRUE(std::holds_alternative<std::string>(strips)) << testing::PrintToString(line);
    EXPECT_EQ(std::get<std::string>(strips), std::get<std::string>(AskedArea(Translate(line), {160, 120})));
  }
}

TEST(ReadRunnerOptions, TakesTheRunnersOptionsBeforeTheSwitches) {
  const RunnerOptions options =
      ReadRunnerOptions({"--farm=parallel", "--strips=8", "--hosts=/h", "--partition=p", "+Ia.pov", "--farm=x"});
  ASSERT_TRUE(options.error.empty()) << options.error;
  ASSERT_TRUE(options.farm);
  EXPECT_EQ(options.farm->engine, FarmEngine::Parallel);
  EXPECT_EQ(options.farm->strips, 8);
  EXPECT_EQ(options.farm->hostsFile, "/h");
  EXPECT_EQ(options.switches, (std::vector<std::string>{"+Ia.pov", "--farm=x"}))
      << "after the first switch, words are the line's";
  EXPECT_FALSE(ReadRunnerOptions({"+Ia.pov"}).farm);
}

TEST(ShellQuote, OneWordWhateverItHolds) {
  EXPECT_EQ(ShellQuote("a b"), "'a b'");
  EXPECT_EQ(ShellQuote("it's $HOME"), "'it'\\''s $HOME'");
}

}  // namespace
}  // namespace lumari::povrun
