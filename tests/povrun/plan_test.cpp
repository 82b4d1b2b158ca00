// SPDX-License-Identifier: GPL-3.0-or-later
// The runner's decisions, without POV-Ray: its arguments, its notes, the name of a continue.
#include "povrun/plan.h"

#include <gtest/gtest.h>

#include "povrun/progress.h"

namespace lumari::povrun {
namespace {

PlanFacts Facts() {
  PlanFacts facts;
  facts.scene = "/my scenes/ball.pov";
  facts.output = "/out/ball.tga";
  facts.libraries = {"/inc one"};
  facts.povray = "/usr/bin/povray";
  facts.workFolder = "/tmp dir/povrun-abcdef";
  return facts;
}

TEST(PlanRender, EveryPathIsOneQuotedValueAndEveryOtherArgumentHasNoBlank) {
  const Plan plan = PlanRender(Translate({"+W64", "+H48", "+A0.3", "+X", "-V", "+P"}), Facts());
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  EXPECT_EQ(plan.args, (std::vector<std::string>{"/usr/bin/povray", "+I\"/my scenes/ball.pov\"", "+L\"/my scenes\"",
                                                 "+L\"/inc one\"", "+O\"/tmp dir/povrun-abcdef/image.ppm\"", "+FP16",
                                                 "-D", "+W64", "+H48", "+A0.3", "+P", "+V"}));
  EXPECT_EQ(plan.files, std::vector<std::filesystem::path>{"/out/ball.tga"});

  PlanFacts quoted = Facts();
  quoted.scene = "/a\"b/ball.pov";
  EXPECT_NE(PlanRender(Translate({}), quoted).error.find("double quote"), std::string::npos);
}

TEST(PlanRender, ContinuesOnlyWhenAStoppedRenderLeftItsState) {
  PlanFacts facts = Facts();
  const Translation t = Translate({"+C"});
  const Plan fresh = PlanRender(t, facts);
  EXPECT_EQ(std::count(fresh.args.begin(), fresh.args.end(), "+C"), 0);
  ASSERT_EQ(fresh.notes.size(), 1u);
  EXPECT_TRUE(fresh.notes[0].starts_with("+C: there is no stopped render of this image to continue"));

  facts.stateToContinue = true;
  const Plan continued = PlanRender(t, facts);
  EXPECT_EQ(continued.args.back(), "+C");
  EXPECT_TRUE(continued.notes.empty());
  EXPECT_EQ(continued.state, "/tmp dir/povrun-abcdef/image.pov-state");
}

TEST(PlanRender, NoFileAndNoDisplay) {
  PlanFacts facts = Facts();
  const Plan plan = PlanRender(Translate({"-F", "+d4"}), facts);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_EQ(std::count(plan.args.begin(), plan.args.end(), "-F"), 1);
  EXPECT_EQ(std::count_if(plan.args.begin(), plan.args.end(), [](const std::string& a) { return a.starts_with("+O"); }),
            0);
  EXPECT_EQ(plan.notes, std::vector<std::string>{"there is no display: the image is not shown while rendering."});
  facts.haveDisplay = true;
  const Plan shown = PlanRender(Translate({"+d4"}), facts);
  EXPECT_EQ(std::count(shown.args.begin(), shown.args.end(), "+D"), 1);
}

TEST(ContinueKey, NamesTheImageNotHowItIsWatched) {
  const PlanFacts facts = Facts();
  const std::string key = ContinueKey(Translate({"+W64", "+H48", "+A0.3"}), facts);
  EXPECT_EQ(key.size(), 16u);
  EXPECT_EQ(ContinueKey(Translate({"+W64", "+H48", "+A0.3", "+C", "+P", "-V", "+X"}), facts), key);
  PlanFacts elsewhere = facts;
  elsewhere.output = "/out/other.tga";
  for (const std::string& other :
       {ContinueKey(Translate({"+W64", "+H49", "+A0.3"}), facts), ContinueKey(Translate({"+W64", "+H48"}), facts),
        ContinueKey(Translate({"+W64", "+H48", "+A0.3"}), elsewhere)})
    EXPECT_NE(other, key);
}

TEST(Progress, ReadsWhatPovrayPrintsAndSaysRowsAndTimeLeft) {
  Progress progress;
  EXPECT_FALSE(ReadProgress("  Image resolution.....640 by 480 (rows 11 to 250, columns 1 to 640).", progress));
  EXPECT_EQ(progress.rows, 240);
  EXPECT_TRUE(ReadProgress("Rendered 76800 of 153600 pixels (50%)", progress));
  EXPECT_EQ(progress.RowsDone(), 120);
  EXPECT_EQ(ProgressText(progress, 12.2), "50% of the rows (120 of 240), 0:12 so far, about 0:12 left");
  EXPECT_TRUE(ReadProgress("Rendered 153600 of 153600 pixels (100%)", progress));
  EXPECT_EQ(ProgressText(progress, 3725), "100% of the rows (240 of 240), 1:02:05 so far");
  for (const char* other : {"Rendered", "Rendered x of 5 pixels", "Render Statistics", "Rendered 5 of 0 pixels"})
    EXPECT_FALSE(ReadProgress(other, progress)) << other;
}

}  // namespace
}  // namespace lumari::povrun
