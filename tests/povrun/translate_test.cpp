// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/translate.h"

#include <gtest/gtest.h>

namespace lumari::povrun {
namespace {

// Words that start with neither "+" nor "-" are added to the switch before them with a single
// space. That rebuilds paths that contained blanks. An empty word is dropped, and no words give no
// switches.
TEST(JoinWords, JoinsWordsThatBeginNoSwitchToTheSwitchBefore) {
  EXPECT_EQ(JoinWords({"+LC:\\MY", "SCENES", "-P"}), (std::vector<std::string>{"+LC:\\MY SCENES", "-P"}));
  EXPECT_EQ(JoinWords({"+I/a", "b", "c.pov", "+O/x", "y.tga"}),
            (std::vector<std::string>{"+I/a b c.pov", "+O/x y.tga"}));
  EXPECT_EQ(JoinWords({"+MS1000", "", "+W640"}), (std::vector<std::string>{"+MS1000", "+W640"}));
  EXPECT_EQ(JoinWords({}), std::vector<std::string>{});
}

// Leading blanks are skipped, and a line starting with ";" is a comment. Words split at spaces,
// tabs and CR/LF are joined as JoinWords joins them, so the tab in the library path becomes one
// space. A last line with no newline is still read, and empty text gives no switches.
TEST(DefaultSwitches, ReadsWordsAcrossLinesAndSkipsComments) {
  EXPECT_EQ(DefaultSwitches("; my defaults\r\n+W320 +H200\n\t+L/usr/share/my\tincludes\n  ; +Q0\n+A0.1"),
            (std::vector<std::string>{"+W320", "+H200", "+L/usr/share/my includes", "+A0.1"}));
  EXPECT_TRUE(DefaultSwitches("").empty());
}

// Switches that POV-Ray 3.7 takes as they stand.
class PassThroughTest : public testing::TestWithParam<const char*> {};

// A pass-through switch gives no error and no note, and reaches POV-Ray as the same single word.
TEST_P(PassThroughTest, ReachesPovrayUnchanged) {
  const Translation t = Translate({GetParam()});
  EXPECT_TRUE(t.error.empty()) << t.error;
  EXPECT_EQ(t.switches, std::vector<std::string>{GetParam()});
  EXPECT_TRUE(t.notes.empty());
}

// The values include a negative +K and a +K with no leading zero, both passed as written.
INSTANTIATE_TEST_SUITE_P(Composer, PassThroughTest,
                         testing::Values("+MV1.0", "+MV2", "+P", "-P", "+C", "-C", "+V", "-V", "+K0.5", "+K-2", "+K.5",
                                         "+Q0", "+Q8", "-MB", "+MB40", "+A", "-A", "+J", "+J0.5", "+J1.5", "-J",
                                         "+R4"));

// 3.7 refuses a threshold after +A in any form but 0.ddd ("+A1.0", "+A0", "+A.5"): its option
// name takes them all.
TEST(Translate, TheAntialiasingThresholdReachesPovrayByItsName) {
  // Each threshold becomes the bare "+A" followed by "Antialias_Threshold=" and the value. A
  // leading-dot value gains a zero ("+A.5" gives "0.5"), while "1.0" keeps its written form.
  for (const auto& [given, threshold] : std::vector<std::pair<std::string, std::string>>{
           {"+A0.2", "0.2"}, {"+A0", "0"}, {"+A1", "1"}, {"+A1.0", "1.0"}, {"+A.5", "0.5"}}) {
    const Translation t = Translate({given});
    EXPECT_TRUE(t.error.empty()) << given << ": " << t.error;
    EXPECT_EQ(t.switches, (std::vector<std::string>{"+A", "Antialias_Threshold=" + threshold})) << given;
  }
}

// The size and the row and column range are kept as numbers in the translation for the runner to
// plan from. None of them is passed on as a switch.
TEST(Translate, SizeAndPartialImageAreTheRunnersToPlan) {
  const Translation t = Translate({"+W320", "+H200", "+SR3", "+ER10", "+SC2", "+EC5"});
  EXPECT_TRUE(t.switches.empty());
  EXPECT_EQ(t.width, 320);
  EXPECT_EQ(t.height, 200);
  EXPECT_EQ(t.startRow, 3);
  EXPECT_EQ(t.endRow, 10);
  EXPECT_EQ(t.startColumn, 2);
  EXPECT_EQ(t.endColumn, 5);
}

// Repeated +L paths gather in order. With no +F the format is Targa, and -F means no output. When
// several +F switches appear, the last one decides: "+FD" then "+FT" is Targa.
TEST(Translate, PathsAndFormatsAreTheRunnersToHandle) {
  const Translation t = Translate({"+I/s/a b.pov", "+O/o/x.dis", "+L/inc one", "+L/inc2", "+FD"});
  EXPECT_EQ(t.input, "/s/a b.pov");
  EXPECT_EQ(t.output, "/o/x.dis");
  EXPECT_EQ(t.libraryPaths, (std::vector<std::string>{"/inc one", "/inc2"}));
  EXPECT_EQ(t.format, Format::Dump);
  EXPECT_TRUE(t.switches.empty());

  struct Case {
    std::vector<std::string> switches;
    Format format;
  };
  // The last case checks that a later +F overrides an earlier one.
  for (const Case& c : {Case{{}, Format::Targa}, Case{{"+FR"}, Format::Raw}, Case{{"-F"}, Format::None},
                        Case{{"+FT"}, Format::Targa}, Case{{"+FD", "+FT"}, Format::Targa}})
    EXPECT_EQ(Translate(c.switches).format, c.format);
}

TEST(Translate, TheDisplayAdapterOnlyTurnsTheDisplayOn) {
  // Any adapter code only sets the display flag. None reaches POV-Ray.
  for (const char* code : {"+d0", "+d4", "+d9", "+dA", "+dI"}) {
    const Translation t = Translate({code});
    EXPECT_TRUE(t.display) << code;
    EXPECT_TRUE(t.switches.empty()) << code;
  }
  EXPECT_FALSE(Translate({}).display);
  // A later -D turns the display off again.
  EXPECT_FALSE(Translate({"+d0", "-D"}).display);
}

TEST(Translate, SymbolTableAndBufferAreLeftOutWithANote) {
  // +MS and +B are dropped, each with a note naming the switch, in the order given. +Q8 still
  // passes.
  const Translation t = Translate({"+MS2000", "+B64", "+Q8"});
  EXPECT_EQ(t.switches, std::vector<std::string>{"+Q8"});
  ASSERT_EQ(t.notes.size(), 2u);
  EXPECT_TRUE(t.notes[0].starts_with("+MS2000 left out"));
  EXPECT_TRUE(t.notes[1].starts_with("+B64 left out"));
}

TEST(Translate, AbortWithAKeyIsTheRunnersOwn) {
  EXPECT_TRUE(Translate({"+X"}).abortWithKey);
  // A later -X clears what +X set.
  EXPECT_FALSE(Translate({"+X", "-X"}).abortWithKey);
  EXPECT_TRUE(Translate({"+X"}).switches.empty()) << "POV-Ray reads no keys; the runner does";
}

// Field text that would reach POV-Ray as options of its own, and values the formats cannot hold.
TEST(Translate, ValuesThatAreNotWhatTheSwitchTakesAreRefusedByName) {
  // The words are first joined with JoinWords, so text after a value becomes part of that value
  // and fails its number check. For example, "+H" then "x.ini" becomes the value " x.ini", leading
  // blank included. The ranges shown are 1–65535 for size, rows and columns, 0–9 for +Q, 1–9 for
  // +R, 0–1 for +A, at least 0 for +J, and 1–3.7 for +MV.
  struct Case {
    std::vector<std::string> words;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{"+W64", "Output_File_Name=/path/evil.tga"},
            "+W: \"64 Output_File_Name=/path/evil.tga\" is not a whole number"},
           {{"+H", "x.ini"}, "+H: \" x.ini\" is not a whole number"},
           {{"+W70000"}, "+W: 70000 is not between 1 and 65535"},
           {{"+H0"}, "+H: 0 is not between 1 and 65535"},
           {{"+Q12"}, "+Q: 12 is not between 0 and 9"},
           {{"+R0"}, "+R: 0 is not between 1 and 9"},
           {{"+A0.3", "Pre_Scene_Command=rm"}, "+A: \"0.3 Pre_Scene_Command=rm\" is not a number"},
           {{"+J1.0x"}, "+J: \"1.0x\" is not a number"},
           {{"+K"}, "+K: \"\" is not a number"},
           {{"+SR1.5"}, "+SR: \"1.5\" is not a whole number"},
           {{"+EC-4"}, "+EC: -4 is not between 1 and 65535"},
           {{"+ER0"}, "+ER: 0 is not between 1 and 65535"},
           {{"+A1.5"}, "+A: 1.5 is not between 0 and 1"},
           {{"+A-0.1"}, "+A: -0.1 is not between 0 and 1"},
           {{"+J-1"}, "+J: -1 is less than 0"},
           {{"+MV0.5"}, "+MV: 0.5 is not between 1 and 3.7"},
           {{"+MVtwo"}, "+MV: \"two\" is not a number"},
           {{"+MB25", "/etc/x.ini"}, "+MB: \"25 /etc/x.ini\" is not a whole number"},
           {{"+P", "foo.ini"}, "+P: \" foo.ini\" is more than the switch, which takes no value"},
           {{"+d4", "ini"}, "+D: \"4 ini\" is not a display adapter (0 to 9, A to I) and palette (0, 3, H, T)"},
           {{"+dJ"}, "+D: \"J\" is not a display adapter (0 to 9, A to I) and palette (0, 3, H, T)"},
           {{"+FX"}, "+F: \"X\" is not an output format POV-Ray 2.0 knew (T, D or R)"},
           {{"+FT1x"}, "+F: \"T1x\" is not an output format POV-Ray 2.0 knew (T, D or R)"},
           {{"+B6k"}, "+B: \"6k\" is not a whole number"},
       }) {
    // The joining runs here as the composer's words would reach Translate.
    std::vector<std::string> joined = JoinWords(c.words);
    EXPECT_EQ(Translate(joined).error, c.error);
  }
}

TEST(Translate, TheWholeComposedLineTogether) {
  const Translation t = Translate(JoinWords({"+IC:\\SCENES\\CHESS.POV",
                                             "+OC:\\IMAGES\\CHESS.TGA",
                                             "+LC:\\POVRAY\\INCLUDE",
                                             "+MV1.0",
                                             "+P",
                                             "-C",
                                             "+X",
                                             "+V",
                                             "+K0.5",
                                             "+MS2000",
                                             "+W800",
                                             "+H600",
                                             "+d4",
                                             "+FR",
                                             "+B64",
                                             "+Q7",
                                             "+SR1",
                                             "+ER100",
                                             "+SC1",
                                             "+EC200",
                                             "-MB",
                                             "+A0.2",
                                             "+J",
                                             "+R4"}));
  EXPECT_TRUE(t.error.empty());
  EXPECT_EQ(t.switches, (std::vector<std::string>{"+MV1.0", "+P", "-C", "+V", "+K0.5", "+Q7", "-MB", "+A",
                                                  "Antialias_Threshold=0.2", "+J", "+R4"}));
  EXPECT_EQ(t.width, 800);
  EXPECT_EQ(t.endColumn, 200);
  EXPECT_EQ(t.format, Format::Raw);
  EXPECT_TRUE(t.display);
  // The two notes come from +MS2000 and +B64.
  EXPECT_EQ(t.notes.size(), 2u);
}

// A word that is not one whole switch is refused by its own text, before anything starts: an
// output field "/home/me/out -final.tga" gives the word "-final.tga".
TEST(Translate, AWordThatIsNotOneWholeSwitchIsRefusedByItsText) {
  // Each case gives a single word and the exact error expected for it. A "-" form of a switch that
  // POV-Ray 2.0 writes only with "+", or that stands alone, is refused with a hint at the right
  // form.
  struct Case {
    std::string word, error;
  };
  // Any other unknown word, including a bare "+", gets the short form of the message.
  for (const Case& c : std::vector<Case>{
           {"-final.tga", "\"-final.tga\" is not a switch of POV-Ray 2.0: -F stands alone (+FT, +FD, +FR or -F)"},
           {"-beta", "\"-beta\" is not a switch of POV-Ray 2.0: -B stands alone (+B64 or -B)"},
           {"-K", "\"-K\" is not a switch of POV-Ray 2.0: K is written +K0.5"},
           {"-W640", "\"-W640\" is not a switch of POV-Ray 2.0: W is written +W640"},
           {"-Iscene.pov", "\"-Iscene.pov\" is not a switch of POV-Ray 2.0: I is written +Iscene.pov"},
           {"-dA",
            "\"-dA\" is not a switch of POV-Ray 2.0: -D stands alone (+d0 to +dI with a palette 0, 3, H or T "
            "after it, or -D)"},
           {"-Pnow", "\"-Pnow\" is not a switch of POV-Ray 2.0: -P stands alone (+P or -P)"},
           {"+Z9", "\"+Z9\" is not a switch of POV-Ray 2.0"},
           {"--help", "\"--help\" is not a switch of POV-Ray 2.0"},
           {"plain", "\"plain\" is not a switch of POV-Ray 2.0"},
           {"+", "\"+\" is not a switch of POV-Ray 2.0"},
       })
    EXPECT_EQ(Translate({c.word}).error, c.error) << c.word;
  // The whole forms the dialect allows.
  for (const char* good : {"+F", "+FT", "+Fd", "+FR", "+FT8", "-F", "+B", "+B64", "-B", "+d", "+d4", "+dI", "+dAT",
                           "+dh3", "-D", "+X", "-X", "+MS1000"})
    EXPECT_EQ(Translate({good}).error, "") << good;
}

}  // namespace
}  // namespace lumari::povrun
