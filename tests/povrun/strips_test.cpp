// SPDX-License-Identifier: GPL-3.0-or-later
// Strips of one render: where they meet, what each renders, how they are put together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "../support/files.h"
#include "../support/run_program.h"
#include "povrun/farm.h"

namespace lumari::povrun {
namespace {

// The expected borders imply blocks of 32 rows counted from the first row asked for. For example,
// rows 5 to 80 are 76 rows, or three blocks (5–36, 37–68, 69–80), one per strip. When blocks do
// not divide evenly, the earlier strips get fewer blocks: 8 blocks in 3 strips gives 2, 3 and 3.
TEST(SplitIntoStrips, BordersFallOnTheBlockGridCountedFromTheFirstRow) {
  struct Case {
    // The range of rows asked for, the strip count asked for, and the rows each resulting strip
    // should cover, first to last inclusive.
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
    // The strips are gathered as pairs so that one comparison checks every border and their count,
    // and prints the whole list when it fails.
    std::vector<std::pair<int, int>> rows;
    for (const Strip& strip : SplitIntoStrips(c.first, c.last, c.count))
      rows.emplace_back(strip.firstRow, strip.lastRow);
    EXPECT_EQ(rows, c.rows) << c.first << "-" << c.last << " in " << c.count;
  }
}

// The single render's command line is the input. The strip command keeps the other switches in
// their order, drops the row range, +D and +C, sends the image to "+O-", and ends with -D.
// Continue is dropped because each strip renders its rows from the start.
TEST(StripArguments, NoRowsDisplayOrContinueAndTheImageToTheStandardOutput) {
  const std::vector<std::string> whole = {
      "/usr/bin/povray", "+I\"/s/a.pov\"", "+O\"/w/image.ppm\"", "+FP16", "+D", "+W64", "+SR5", "+ER60", "+V", "+C"};
  EXPECT_EQ(StripArguments(whole),
            (std::vector<std::string>{"/usr/bin/povray", "+I\"/s/a.pov\"", "+O-", "+FP16", "+W64", "+V", "-D"}));
}

// The counts in the cases follow the square root of render time times slots over twice the start
// cost. For example, 60 × 8 / (2 × 0.15) = 1600 gives 40, and 600 × 4 / 60 = 40 gives about 6.3,
// hence 6. The result is then raised to at least the slot count and cut to at most the block rows.
// The block limit wins when the two conflict, as with 3 blocks and 8 slots.
TEST(ChooseStripCount, MoreStripsWhenTheRenderOutweighsTheStartFewerWhenTheParseIsDear) {
  struct Case {
    double render, start;
    int slots, blocks, count;
  };
  for (const Case& c : std::vector<Case>{
           {60, 0.15, 8, 38, 38},  // sqrt(60 x 8 / 0.3) = 40, at most one a block row
           {60, 2, 8, 38, 11},     // a dear parse: sqrt(120) = 11
           {600, 30, 4, 100, 6},   // sqrt(40) = 6
           {1, 5, 4, 38, 4},       // at least one a slot
           {60, 0.15, 8, 3, 3},    // no more than the block rows, even below the slots
           {60, 0, 2, 9, 9},       // no start cost: one a block row
       })
    EXPECT_EQ(ChooseStripCount(c.render, c.start, c.slots, c.blocks), c.count)
        << c.render << " s, start " << c.start << " s, " << c.slots << " slots";
}

// The factor divides the size: 640 / 8 = 80 and 480 / 8 = 60. +SR, +SC and +EC are dropped so that
// the sample covers the whole smaller image. The output goes to "+O-", the remaining switches keep
// their order, and -D, +W and +H follow at the end.
TEST(SampleArguments, ASmallerImageOfTheSameSceneWithoutItsPartialRowsAndColumns) {
  EXPECT_EQ(SampleArguments({"povray", "+I\"a.pov\"", "+O\"/w/i.ppm\"", "+W640", "+H480", "+WT2", "+SR5", "+SC0.5",
                             "+EC600", "+A0.3"},
                            8),
            (std::vector<std::string>{"povray", "+I\"a.pov\"", "+O-", "+WT2", "+A0.3", "-D", "+W80", "+H60"}));
  // With no size given, 800 / 1000 and 600 / 1000 round down to 0, so the size is raised to 1 × 1.
  EXPECT_EQ(SampleArguments({"povray", "+I\"a.pov\""}, 1000),
            (std::vector<std::string>{"povray", "+I\"a.pov\"", "-D", "+W1", "+H1"}))
      << "3.7's own 800 x 600, and never less than a pixel";
}

// Strips render the rows a single render renders, and refuse the lines it refuses, with its words.
TEST(PlanStrips, TheRowsAndRefusalsOfASingleRender) {
  // A command line, and the rows each planned strip should cover.
  struct Case {
    std::vector<std::string> line;
    std::vector<std::pair<int, int>> rows;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {{1, 64}, {65, 120}}},
           {{"+SR1", "+ER1"}, {{1, 2}}},  // 3.7 cannot be told row 1 alone: 1 and 2, cut later
           {{"+SR100"}, {{100, 120}}},
       }) {
    // The image is 160 × 120 in 2 strips. With no row switches, 120 rows make 4 blocks of 32 rows
    // (the last one 24), split 2 and 2 into rows 1–64 and 65–120. "+SR100" leaves one block of 21
    // rows, so it gives one strip.
    const auto strips = PlanStrips(Translate(c.line), {160, 120}, 2);
    // If the plan is an error, the message is printed, which makes a failure readable.
    ASSERT_TRUE(std::holds_alternative<std::vector<Strip>>(strips)) << std::get<std::string>(strips);
    std::vector<std::pair<int, int>> rows;
    for (const Strip& strip : std::get<std::vector<Strip>>(strips)) rows.emplace_back(strip.firstRow, strip.lastRow);
    EXPECT_EQ(rows, c.rows) << testing::PrintToString(c.line);
  }
  // Each of these lines is refused: a start row after the end row, an end row past the 120 rows, a
  // start row past the height, and a start column after the end column. The planner must give the
  // same error text as AskedArea for the same line, so both report the same refusal.
  for (const std::vector<std::string>& line :
       std::vector<std::vector<std::string>>{{"+SR30", "+ER10"}, {"+SR100", "+ER200"}, {"+SR300"}, {"+SC5", "+EC4"}}) {
    const auto strips = PlanStrips(Translate(line), {160, 120}, 2);
    ASSERT_TRUE(std::holds_alternative<std::string>(strips)) << testing::PrintToString(line);
    EXPECT_EQ(std::get<std::string>(strips), std::get<std::string>(AskedArea(Translate(line), {160, 120})));
  }
}

// The first word that is not a runner option ends the options. That is why the later "--farm=x" is
// kept as a switch and is not read as a farm choice.
TEST(ReadRunnerOptions, TakesTheRunnersOptionsBeforeTheSwitches) {
  const RunnerOptions options =
      ReadRunnerOptions({"--farm=parallel", "--strips=8", "--hosts=/h", "--partition=p", "+Ia.pov", "--farm=x"});
  ASSERT_TRUE(options.error.empty()) << options.error;
  ASSERT_TRUE(options.farm);
  EXPECT_EQ(options.farm->engine, FarmEngine::Ssh) << "parallel: the older name of ssh";
  EXPECT_EQ(ReadRunnerOptions({"--farm=ssh", "--hosts=/h"}).farm->engine, FarmEngine::Ssh);
  EXPECT_EQ(options.farm->strips, 8);
  EXPECT_EQ(options.farm->hostsFile, "/h");
  EXPECT_EQ(options.switches, (std::vector<std::string>{"+Ia.pov", "--farm=x"}))
      << "after the first switch, words are the line's";
  // With no --farm, the optional farm stays empty.
  EXPECT_FALSE(ReadRunnerOptions({"+Ia.pov"}).farm);
}

// Hosts files as GNU parallel reads them: the ssh command and its options, a count of strips at
// once, user@host:port, several hosts on a line, comments.
TEST(ReadSshLogins, ReadsEachHostAsGnuParallelDoes) {
  // Each case gives a hosts file's text and, for each host read, its name, its ssh command words,
  // and its slot count. A slot count of 0 means the line gave no "N/" count.
  struct Case {
    std::string text;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> ssh;
    std::vector<int> slots;
  };
  // Several rules are shown by the cases. Blank lines and "#" lines are skipped. A comma separates
  // hosts on one line, and ",," inside the ssh command stands for one comma. A leading "@group/"
  // is dropped, and CRLF endings are accepted. ":" names this machine with no ssh command, and the
  // two ":" lines make a single entry with count 0. An IPv6 address after "@" is kept whole and is
  // not split at a colon as a port.
  for (const Case& c : std::vector<Case>{
           {"box\n", {"box"}, {{"ssh"}}, {0}},
           {"4/ssh -p 2222 -i /k/id -o StrictHostKeyChecking=no me@box\n",
            {"me@box"},
            {{"ssh", "-p", "2222", "-i", "/k/id", "-o", "StrictHostKeyChecking=no"}},
            {4}},
           {"# farm\n\n  \nme@a:2200,2/b\n", {"me@a:2200", "b"}, {{"ssh"}, {"ssh"}}, {0, 2}},
           {"@render/3//usr/bin/ssh -J j1,,j2 c\r\n", {"c"}, {{"/usr/bin/ssh", "-J", "j1,j2"}}, {3}},
           {":\n8/:\n", {"this machine (\":\")"}, {{}}, {0}},
           {"me@fe80::1\n", {"me@fe80::1"}, {{"ssh"}}, {0}},
       }) {
    const SshLogins read = ReadSshLogins(c.text);
    ASSERT_EQ(read.error, "") << c.text;
    std::vector<std::string> names;
    std::vector<std::vector<std::string>> ssh;
    std::vector<int> slots;
    for (const SshLogin& host : read.hosts) {
      names.push_back(host.Name());
      ssh.push_back(host.ssh);
      slots.push_back(host.slots);
    }
    EXPECT_EQ(names, c.names) << c.text;
    EXPECT_EQ(ssh, c.ssh) << c.text;
    EXPECT_EQ(slots, c.slots) << c.text;
  }
}

// Each line read by GNU parallel itself (its ssh a script that prints what it was given, SSH in a
// line standing for that script) and by the runner: the same hosts, users, ports and options.
TEST(ReadSshLogins, ReadsLinesAsGnuParallelItself) {
  // The test is skipped unless GNU parallel exists at this path.
  if (!std::filesystem::exists("/usr/bin/parallel")) GTEST_SKIP() << "GNU parallel is not installed";
  const testing_support::TestFolder folder;
  const std::filesystem::path script = folder.path() / "ssh";
  std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do [ \"$a\" = -- ] && break; echo \"$a\"; done; echo\n";
  // The script has to be executable for parallel to run it as ssh.
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
  for (std::string line : {"box", "2/box", "me@box", "box:2222", "me@box:2222", "::1", "[::1]", "me@[fe80::1]",
                           "@render/box", "box,other", "box,box", "2/box,3/box", "SSH -p 2245 -i key me@box:99",
                           "3/SSH -o ServerAliveInterval=9 -l you box", "box:abc"}) {
    // The search runs from the start after each replacement, so every "SSH" in the line is
    // replaced by the script's path.
    for (auto at = line.find("SSH"); at != std::string::npos; at = line.find("SSH")) line.replace(at, 3, script);
    const auto parallel = testing_support::RunProgram(
        {"/usr/bin/parallel", "--will-cite", "--ssh", script.string(), "-S", line, "--nonall", "true"}, folder.path(),
        true);
    // Multisets ignore the order in which hosts answer but keep repeats. A host named twice, as in
    // "box,box", must appear equally often on both sides.
    std::multiset<std::string> theirs, ours;
    std::istringstream said(parallel.out);
    std::string host, arg;
    // The arguments are joined with a trailing space until a blank line ends one host's call. The
    // result is one string per ssh invocation.
    while (std::getline(said, arg)) {
      if (!arg.empty()) {
        host += arg + " ";
        continue;
      }
      theirs.insert(host);
      host.clear();
    }
    const SshLogins read = ReadSshLogins(line);
    ASSERT_EQ(read.error, "") << line;
    for (const SshLogin& login : read.hosts) {
      std::string args;
      // The runner's arguments for each login are joined the same way, trailing space included, so
      // the strings can be compared with parallel's.
      for (const std::string& a : login.Arguments()) args += a + " ";
      ours.insert(args);
    }
    EXPECT_EQ(ours, theirs) << line << "\n" << parallel.err;
  }
}

// The advice to give a host one's key logs in as the host's line does.
TEST(CopyIdCommand, KeepsWhereAndHowTheLineLogsIn) {
  // Each case gives a hosts line and the ssh-copy-id command expected for its first host.
  struct Case {
    std::string line, command;
  };
  // The third case shows how options are carried over. -l becomes "-o User=", -J becomes "-o
  // ProxyJump=", "-i/k" is split into "-i /k", the ":22" port becomes "-p 22", and -v is dropped.
  for (const Case& c : std::vector<Case>{
           {"box", "ssh-copy-id box"},
           {"ssh -p 2245 -F /c -o A=b -i /k me@box", "ssh-copy-id -p 2245 -F /c -o A=b -i /k me@box"},
           {"ssh -l you -J jump -v -i/k box:22", "ssh-copy-id -o User=you -o ProxyJump=jump -i /k -p 22 box"},
       }) {
    const SshLogins read = ReadSshLogins(c.line);
    ASSERT_EQ(read.error, "") << c.line;
    EXPECT_EQ(CopyIdCommand(read.hosts.at(0)), c.command) << c.line;
  }
}

// Each case gives a hosts file and a part of the error expected for it. A match anywhere in the
// error passes, so some cases check only the end of the message.
TEST(ReadSshLogins, RefusesWhatCannotBeRunWithoutAPrompt) {
  struct Case {
    std::string text, says;
  };
  // The refusals cover: an empty or comment-only file, a password in "user:secret@host", a quoted
  // ssh command, options with no host, a count of 0, a user or port starting with "-", a bracketed
  // range, and an unclosed "[".
  for (const Case& c : std::vector<Case>{
           {"", "names no host"},
           {"# only a comment\n", "names no host"},
           {"a\nme:secret@box\n", "line 2 of the hosts file holds a password"},
           {"ssh -o 'ProxyCommand=nc %h' box\n", "line 1 of the hosts file quotes its ssh command"},
           {"ssh -p 22 -oops\n", "line 1 of the hosts file names no host"},
           {"0/box\n", "asks for 0 strips at once"},
           // What ssh would read as its options.
           {"-oProxyCommand=touch${IFS}pwned@127.0.0.1\n",
            "line 1 of the hosts file names a user or a port that "
            "begins with \"-\", which ssh would read as an option"},
           {"-oProxyCommand=x\n", "line 1 of the hosts file names no host (\"-oProxyCommand=x\")"},
           {"box:-oX\n", "begins with \"-\""},
           {"box[1-3]\n", "names hosts by a range in brackets, which GNU parallel does not expand either"},
           {"[::1\n", "opens a \"[\" that it does not close"},
       }) {
    const SshLogins read = ReadSshLogins(c.text);
    EXPECT_NE(read.error.find(c.says), std::string::npos) << c.text << " -> " << read.error;
  }
}

}  // namespace
}  // namespace lumari::povrun
