// SPDX-License-Identifier: GPL-3.0-or-later
// The runner's decisions, without POV-Ray: its arguments, its notes, the name of a continue.
#include "povrun/plan.h"

#include <gtest/gtest.h>

#include "povrun/progress.h"

namespace lumari::povrun {
namespace {

PlanFacts Facts() {
  PlanFacts facts;
  // The scene's folder, a library and the work folder all hold a blank, so the quoting of each
  // path is exercised.
  facts.scene = "/my scenes/ball.pov";
  facts.output = "/out/ball.tga";
  facts.libraries = {"/inc one"};
  facts.povray = "/usr/bin/povray";
  facts.workFolder = "/tmp dir/povrun-abcdef";
  facts.size = {64, 48};
  return facts;
}

TEST(PlanRender, EveryPathIsOneQuotedValueAndEveryOtherArgumentHasNoBlank) {
  const Plan plan = PlanRender(Translate({"+W64", "+H48", "+A0.3", "+X", "-V", "+P"}), Facts());
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  // The scene's folder is passed as the first library, ahead of the given ones; POV-Ray writes
  // into the work folder and the image is moved to the output later, and +A0.3 arrives as +A plus
  // a separate Antialias_Threshold=0.3.
  EXPECT_EQ(plan.args, (std::vector<std::string>{"/usr/bin/povray", "+I\"/my scenes/ball.pov\"", "+L\"/my scenes\"",
                                                 "+L\"/inc one\"", "+O\"/tmp dir/povrun-abcdef/image.tga\"", "+FT",
                                                 "-D", "+W64", "+H48", "+A", "Antialias_Threshold=0.3", "+P", "+V"}));
  // files lists where the image ends up, not where POV-Ray writes it.
  EXPECT_EQ(plan.files, std::vector<std::filesystem::path>{"/out/ball.tga"});
  EXPECT_TRUE(plan.links.empty());
}

// 3.7 mangles every byte beyond ASCII on its command line, and cannot be given a double quote:
// such a path reaches it as a plain name in the work folder that leads to the path.
TEST(PlanRender, APathThatPovrayWouldMangleIsGivenByAPlainNameThatLeadsToIt) {
  PlanFacts facts = Facts();
  // UTF-8 bytes and a double quote in the scene's path.
  facts.scene = "/sc\xc3\xa8nes/ball\".pov";
  // The first library is plain ASCII and passed as it stands; the second holds a byte beyond
  // ASCII.
  facts.libraries = {"/inc one", "/caf\xe9"};
  const Plan plan = PlanRender(Translate({}), facts);
  ASSERT_TRUE(plan.error.empty()) << plan.error;
  // Arguments 1 to 5: the scene, its folder, the two libraries and the output; argument 0 is the
  // program.
  EXPECT_EQ(std::vector<std::string>(plan.args.begin() + 1, plan.args.begin() + 6),
            (std::vector<std::string>{
                "+I\"/tmp dir/povrun-abcdef/scene.pov\"", "+L\"/tmp dir/povrun-abcdef/scene-folder\"", "+L\"/inc one\"",
                "+L\"/tmp dir/povrun-abcdef/library-2\"", "+O\"/tmp dir/povrun-abcdef/image.tga\""}));
  using Link = std::pair<std::filesystem::path, std::filesystem::path>;
  // Each pair is a name made in the work folder and the path it leads to; the library's name takes
  // its 1-based place in the list, hence library-2.
  EXPECT_EQ(plan.links, (std::vector<Link>{{"/tmp dir/povrun-abcdef/scene.pov", "/sc\xc3\xa8nes/ball\".pov"},
                                           {"/tmp dir/povrun-abcdef/scene-folder", "/sc\xc3\xa8nes"},
                                           {"/tmp dir/povrun-abcdef/library-2", "/caf\xe9"}}));
  // The work folder itself cannot be reached through a link in the work folder, so a non-ASCII
  // work folder is refused with advice.
  facts.workFolder = "/tmp/\xe9/povrun-abcdef";
  EXPECT_NE(PlanRender(Translate({}), facts).error.find("set TMPDIR to a folder whose path is plain ASCII"),
            std::string::npos);
}

// Rows and columns count from 1 and both ends are included; 3.7 reads an end of 1 as "all of
// them", so a last row or column of 1 is rendered with the next and cut.
TEST(Area, TheLinesRowsAndColumnsWhatPovrayIsToldAndWhatIsRefused) {
  struct Case {
    std::vector<std::string> line;
    Size size;
    Area asked, rendered;
    std::vector<std::string> switches;
  };
  // Each case gives the line, the image size, the area asked, the area POV-Ray renders and the
  // switches it gets. +ER1 on 120 rows renders rows 1 to 2 and passes only +ER2; on a 1 x 1 image
  // there is no second row to take, so nothing changes.
  for (const Case& c : std::vector<Case>{
           {{}, {160, 120}, {1, 120, 1, 160}, {1, 120, 1, 160}, {}},
           {{"+SR1", "+ER1"}, {160, 120}, {1, 1, 1, 160}, {1, 2, 1, 160}, {"+ER2"}},
           {{"+SC1", "+EC1"}, {160, 120}, {1, 120, 1, 1}, {1, 120, 1, 2}, {"+EC2"}},
           {{"+SR1", "+ER1", "+SC1", "+EC1"}, {1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {}},
           {{"+SR5", "+ER80", "+SC10", "+EC90"},
            {100, 90},
            {5, 80, 10, 90},
            {5, 80, 10, 90},
            {"+SR5", "+ER80", "+SC10", "+EC90"}},
           {{"+SR120"}, {160, 120}, {120, 120, 1, 160}, {120, 120, 1, 160}, {"+SR120"}},
       }) {
    // Per these cases, a switch is passed only for an end that is not the image's own edge: the
    // whole image gives none, and +SR120 alone gives only +SR120.
    const auto asked = AskedArea(Translate(c.line), c.size);
    ASSERT_TRUE(std::holds_alternative<Area>(asked)) << std::get<std::string>(asked);
    EXPECT_EQ(std::get<Area>(asked), c.asked) << testing::PrintToString(c.line);
    EXPECT_EQ(RenderedArea(c.asked, c.size), c.rendered) << testing::PrintToString(c.line);
    EXPECT_EQ(AreaSwitches(c.rendered, c.size), c.switches) << testing::PrintToString(c.line);
  }
  // An end past the image is named by its own switch, and a start after an end names both.
  for (const auto& [line, why] : std::vector<std::pair<std::vector<std::string>, std::string>>{
           {{"+SR30", "+ER10"}, "+SR30 +ER10: the first row comes after the last"},
           {{"+SC9", "+EC8"}, "+SC9 +EC8: the first column comes after the last"},
           {{"+SR100", "+ER200"}, "+ER200: the image has only 120 rows"},
           {{"+SR300"}, "+SR300: the image has only 120 rows"},
           {{"+EC161"}, "+EC161: the image has only 160 columns"},
       }) {
    const auto asked = AskedArea(Translate(line), {160, 120});
    ASSERT_TRUE(std::holds_alternative<std::string>(asked)) << testing::PrintToString(line);
    EXPECT_EQ(std::get<std::string>(asked), why);
    // PlanRender refuses with the same words as AskedArea, for a 160 x 120 image.
    EXPECT_EQ(PlanRender(Translate(line),
                         [] {
                           PlanFacts facts = Facts();
                           facts.size = {160, 120};
                           return facts;
                         }())
                  .error,
              why);
  }
}

// TARGA takes 3.7's own bytes; dump and raw floor the 16-bit colour, and so do strips, whose
// files the farm keeps as 16-bit images.
TEST(PlanRender, WhatPovrayWritesForEachFormat) {
  struct Case {
    std::vector<std::string> line;
    bool strips;
    std::string format, file;
  };
  // Strips make POV-Ray write a 16-bit PPM even for TARGA, as do dump and raw.
  for (const Case& c : std::vector<Case>{{{}, false, "+FT", "image.tga"},
                                         {{}, true, "+FP16", "image.ppm"},
                                         {{"+FD"}, false, "+FP16", "image.ppm"},
                                         {{"+FR"}, false, "+FP16", "image.ppm"}}) {
    PlanFacts facts = Facts();
    facts.strips = c.strips;
    const Plan plan = PlanRender(Translate(c.line), facts);
    EXPECT_EQ(std::count(plan.args.begin(), plan.args.end(), c.format), 1) << testing::PrintToString(c.line);
    EXPECT_EQ(plan.renderedFile, facts.workFolder / c.file) << testing::PrintToString(c.line);
  }
}

TEST(PlanRender, ContinuesOnlyWhenAStoppedRenderLeftItsState) {
  PlanFacts facts = Facts();
  const Translation t = Translate({"+C"});
  const Plan fresh = PlanRender(t, facts);
  // Without the state of a stopped render, +C is dropped and a note says why.
  EXPECT_EQ(std::count(fresh.args.begin(), fresh.args.end(), "+C"), 0);
  ASSERT_EQ(fresh.notes.size(), 1u);
  EXPECT_TRUE(fresh.notes[0].starts_with("+C: there is no stopped render of this image to continue"));

  facts.stateToContinue = true;
  const Plan continued = PlanRender(t, facts);
  // With that state, +C is passed last and the state file lies in the work folder.
  EXPECT_EQ(continued.args.back(), "+C");
  EXPECT_TRUE(continued.notes.empty());
  EXPECT_EQ(continued.state, "/tmp dir/povrun-abcdef/image.pov-state");
}

TEST(PlanRender, NoFileAndNoDisplay) {
  PlanFacts facts = Facts();
  // -F passes -F and no +O, and no file is listed to be moved.
  const Plan plan = PlanRender(Translate({"-F", "+d4"}), facts);
  EXPECT_TRUE(plan.files.empty());
  EXPECT_EQ(std::count(plan.args.begin(), plan.args.end(), "-F"), 1);
  EXPECT_EQ(std::count_if(plan.args.begin(), plan.args.end(), [](const std::string& a) { return a.starts_with("+O"); }),
            0);
  // +d4 asks for a display; with none, no display switch is passed and a note says so.
  EXPECT_EQ(plan.notes, std::vector<std::string>{"there is no display: the image is not shown while rendering."});
  facts.haveDisplay = true;
  const Plan shown = PlanRender(Translate({"+d4"}), facts);
  // With a display, +d4 reaches POV-Ray as +D.
  EXPECT_EQ(std::count(shown.args.begin(), shown.args.end(), "+D"), 1);
}

TEST(Progress, AContinuedRenderCountsTheRowsDoneBefore) {
  Progress progress;
  // 600 pixels, six rows of 100, were rendered by the run that stopped.
  progress.pixelsBefore = 600;
  ReadProgress("  Image resolution.....100 by 10 (rows 1 to 10, columns 1 to 100).", progress);
  EXPECT_TRUE(ReadProgress("Rendered 100 of 1000 pixels (10%)", progress));
  // (600 + 100) / 100 = 7 of 10 rows; the time left comes from this run's pace alone, 100 pixels
  // in 10 s, so the 300 left take 30 s.
  EXPECT_EQ(ProgressText(progress, 10), "70% of the rows (7 of 10), 0:10 so far, about 0:30 left");
  EXPECT_TRUE(ReadProgress("Rendered 400 of 1000 pixels (40%)", progress));
  // At 1000 of 1000 pixels the text gives no time left.
  EXPECT_EQ(ProgressText(progress, 40), "100% of the rows (10 of 10), 0:40 so far");
}

TEST(ContinueKey, NamesTheImageNotHowItIsWatched) {
  const PlanFacts facts = Facts();
  const std::string key = ContinueKey(Translate({"+W64", "+H48", "+A0.3"}), facts);
  // The key is always 16 characters long.
  EXPECT_EQ(key.size(), 16u);
  // Switches that only change how the render is watched or continued leave the key as it was.
  EXPECT_EQ(ContinueKey(Translate({"+W64", "+H48", "+A0.3", "+C", "+P", "-V", "+X"}), facts), key);
  PlanFacts elsewhere = facts;
  elsewhere.output = "/out/other.tga";
  // A different height, dropping antialiasing, a last row, or another output each give another
  // key.
  for (const std::string& other : {ContinueKey(Translate({"+W64", "+H49", "+A0.3"}),
                                               [&] {
                                                 PlanFacts taller = facts;
                                                 taller.size.height = 49;
                                                 return taller;
                                               }()),
                                   ContinueKey(Translate({"+W64", "+H48"}), facts),
                                   ContinueKey(Translate({"+W64", "+H48", "+A0.3", "+ER40"}), facts),
                                   ContinueKey(Translate({"+W64", "+H48", "+A0.3"}), elsewhere)})
    EXPECT_NE(other, key);
}

TEST(Progress, ReadsWhatPovrayPrintsAndSaysRowsAndTimeLeft) {
  Progress progress;
  // The resolution line sets 240 rows (11 to 250) but is not itself a progress line, hence false.
  EXPECT_FALSE(ReadProgress("  Image resolution.....640 by 480 (rows 11 to 250, columns 1 to 640).", progress));
  EXPECT_EQ(progress.rows, 240);
  EXPECT_TRUE(ReadProgress("Rendered 76800 of 153600 pixels (50%)", progress));
  // 76800 pixels / 640 per row = 120 rows.
  EXPECT_EQ(progress.RowsDone(), 120);
  // Half the rows in 12.2 s: 0:12 so far and about 0:12 left, whole seconds only.
  EXPECT_EQ(ProgressText(progress, 12.2), "50% of the rows (120 of 240), 0:12 so far, about 0:12 left");
  EXPECT_TRUE(ReadProgress("Rendered 153600 of 153600 pixels (100%)", progress));
  // 3725 s is 1 hour, 2 minutes and 5 seconds.
  EXPECT_EQ(ProgressText(progress, 3725), "100% of the rows (240 of 240), 1:02:05 so far");
  // A bare word, a count that is not a number, another line, and a total of 0 are each not
  // progress.
  for (const char* other : {"Rendered", "Rendered x of 5 pixels", "Render Statistics", "Rendered 5 of 0 pixels"})
    EXPECT_FALSE(ReadProgress(other, progress)) << other;
}

}  // namespace
}  // namespace lumari::povrun
