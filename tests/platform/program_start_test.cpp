// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_start.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>

#include "../support/files.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;

// One start as the recorder reports it: working folder, session line, descriptor list, then one
// line per argument.
struct Record {
  std::string cwd;
  std::string session;
  std::string fds;
  std::vector<std::string> args;
};

class ProgramStartTest : public testing::Test {
 protected:
  void SetUp() override {
    // The recorder's reports go to the folder named by LUMARI_RECORD_DIR; its binary, at the path
    // LUMARI_RECORDER, is copied into bin, the folder each starter searches first.
    fs::create_directories(root / "records");
    fs::create_directories(root / "bin");
    setenv("LUMARI_RECORD_DIR", (root / "records").c_str(), 1);
    fs::copy_file(LUMARI_RECORDER, root / "bin" / "recorder");
    ::chdir(root.c_str());
  }
  // Leaves the test folder so it is no longer the working directory when it is removed.
  void TearDown() override { ::chdir("/"); }

  // Each call builds a new starter searching root/bin before PATH.
  unsigned Start(std::string_view line) { return PosixProgramStarter({root / "bin"}).WinExec(line, 5); }

  void Write(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_all) {
    std::ofstream(path) << text;
    fs::permissions(path, perms);
  }

  // Waits for the records of `count` starts.
  std::vector<Record> Records(std::size_t count) {
    // Polls up to 500 times 10 ms, about 5 s; files ending in .tmp are skipped as unfinished, and
    // once at least `count` are done all of them are returned.
    for (int i = 0; i < 500; ++i) {
      std::vector<fs::path> done;
      for (const auto& e : fs::directory_iterator(root / "records"))
        if (e.path().extension() != ".tmp") done.push_back(e.path());
      if (done.size() >= count) {
        std::vector<Record> records;
        for (const fs::path& p : done) {
          std::ifstream in(p);
          Record r;
          std::getline(in, r.cwd);
          std::getline(in, r.session);
          std::getline(in, r.fds);
          for (std::string line; std::getline(in, line);) r.args.push_back(line);
          records.push_back(r);
        }
        return records;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ADD_FAILURE() << "the started programs did not all report";
    return {};
  }

  testing_support::TestFolder folder;
  fs::path root = folder.path();
};

// Each single blank separates, so two blanks give an empty word between them; quotes get no
// special meaning.
TEST(SplitCommandLine, EveryBlankSeparates) {
  EXPECT_EQ(SplitCommandLine("POV.PIF +I a"), (std::vector<std::string>{"POV.PIF", "+I", "a"}));
  EXPECT_EQ(SplitCommandLine("a  b"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_EQ(SplitCommandLine("a"), (std::vector<std::string>{"a"}));
}

TEST_F(ProgramStartTest, ArgumentsArriveAsTheBlankSplitWordsAndNoShellRuns) {
  const std::string hostile =
      "recorder +I; touch pwned1 +O$(touch pwned2) +L`touch pwned3` 'q' \"dq\" a|touch pwned4 >pwned5 \\ *  end";
  const unsigned result = Start(hostile);
  // WinExec reports success with a value of 32 or more.
  ASSERT_GE(result, 32u);
  ASSERT_LE(result, 0xFFFFu);
  const auto records = Records(1);
  ASSERT_EQ(records.size(), 1u);
  std::vector<std::string> expected = SplitCommandLine(hostile);
  expected.erase(expected.begin());
  EXPECT_EQ(records[0].args, expected);
  for (const char* f : {"pwned1", "pwned2", "pwned3", "pwned4", "pwned5"}) EXPECT_FALSE(fs::exists(root / f)) << f;
}

TEST_F(ProgramStartTest, FailuresGiveWinExecCodes) {
  Write(root / "bin" / "notexec", "#!/bin/sh\n", fs::perms::owner_read | fs::perms::owner_write);
  Write(root / "bin" / "garbage", std::string(64, '\x7f'), fs::perms::owner_all);
  fs::create_directories(root / "bin" / "adir");
  struct Case {
    std::string line;
    unsigned code;
  };
  // Expected WinExec codes: 2 for a missing file or an empty line, 3 for a missing folder, 5 for a
  // file without execute permission or a folder, 11 for a file that is not a program.
  for (const Case& c : std::vector<Case>{{"no-such-program +I", 2},
                                         {"", 2},
                                         {(root / "missing-dir" / "prog").string(), 3},
                                         {(root / "bin" / "no-such").string(), 2},
                                         {"notexec -P", 5},
                                         {"adir", 5},
                                         {"garbage -P", 11}})
    EXPECT_EQ(Start(c.line), c.code) << c.line;
}

TEST_F(ProgramStartTest, SearchesTheGivenDirectoriesBeforePath) {
  // A program named like one on PATH is taken from the profile directory first.
  fs::copy_file(root / "bin" / "recorder", root / "bin" / "true");
  ASSERT_GE(Start("true from-profile-dir"), 32u);
  EXPECT_EQ(Records(1)[0].args, std::vector<std::string>{"from-profile-dir"});
}

TEST_F(ProgramStartTest, APifNamesTheProgramItsParametersAndDirectory) {
  fs::create_directories(root / "work dir");
  // The file gives the program, fixed parameters that go before the line's own words, and a start
  // folder whose name holds a blank.
  Write(root / "bin" / "POV.PIF",
        "; what POV.PIF starts\r\n[Program]\r\nProgram=recorder\r\nParameters=fixed1 fixed2\r\nDirectory=" +
            (root / "work dir").string() + "\r\n",
        fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_GE(Start("POV.PIF +Iscene.pov -P"), 32u);
  const Record r = Records(1)[0];
  EXPECT_EQ(r.args, (std::vector<std::string>{"fixed1", "fixed2", "+Iscene.pov", "-P"}));
  EXPECT_EQ(r.cwd, (root / "work dir").string());
}

TEST_F(ProgramStartTest, ABrokenPifIsNotAProgramAndAMissingTargetIsNotFound) {
  Write(root / "bin" / "EMPTY.PIF", "[Program]\n");
  Write(root / "bin" / "LOST.PIF", "[Program]\nProgram=nowhere-to-be-found\n");
  Write(root / "bin" / "BADDIR.PIF", "[Program]\nProgram=recorder\nDirectory=/no/such/dir\n");
  // A file with no Program entry gives 11, a target not found 2, and a start folder that does not
  // exist 3.
  EXPECT_EQ(Start("EMPTY.PIF"), 11u);
  EXPECT_EQ(Start("LOST.PIF"), 2u);
  EXPECT_EQ(Start("BADDIR.PIF"), 3u);
  EXPECT_EQ(Start("lost.pif"), 2u);
}

TEST_F(ProgramStartTest, StartedProgramsLeadTheirSessionInheritNothingAndAreReaped) {
  // Opened without O_CLOEXEC, yet every record must list only descriptors 0, 1 and 2.
  const int leaked = ::open("/dev/null", O_RDONLY);  // not close-on-exec on purpose
  ASSERT_GE(leaked, 3);
  constexpr int kStarts = 40;
  for (int i = 0; i < kStarts; ++i) ASSERT_GE(Start("recorder " + std::to_string(i)), 32u);
  for (const Record& r : Records(kStarts)) {
    EXPECT_EQ(r.session, "session");
    EXPECT_EQ(r.fds, "0 1 2 ");
  }
  ::close(leaked);

  // Counts this process's children in state Z; the fields are read after the last ')', since the
  // command name in stat may hold blanks or parentheses, and entries without a stat file are
  // skipped.
  auto zombies = [] {
    int count = 0;
    for (const auto& e : fs::directory_iterator("/proc")) {
      std::ifstream stat(e.path() / "stat");
      std::string line;
      if (!std::getline(stat, line)) continue;
      std::istringstream rest(line.substr(line.rfind(')') + 2));
      char state = 0;
      int ppid = 0;
      rest >> state >> ppid;
      if (ppid == getpid() && state == 'Z') ++count;
    }
    return count;
  };
  // Gives the reaper up to about 2 s to collect the 40 children.
  int left = zombies();
  for (int i = 0; i < 200 && left > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    left = zombies();
  }
  EXPECT_EQ(left, 0);
}

// Sets an environment variable for as long as it lives, then puts the old value back.
class ScopedEnv {
 public:
  // Keeps the old value, if any, so the destructor can set it again or unset the name; name_ keeps
  // the pointer, so the name must outlive the object.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      ::setenv(name_, old_->c_str(), 1);
    else
      ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Counts the entries of /proc/self/fd; the directory's own descriptor is counted too, alike on
// every call.
std::size_t OpenDescriptors() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

// Renders that run for a long time, started and then stopped by the test, whatever way it ends.
class LongRuns {
 public:
  explicit LongRuns(fs::path pids) : pids_(std::move(pids)) {}
  // Waits up to about 5 s for one pid file per started run, then kills each pid named in the
  // folder, so no run outlives the test even when an assertion ends it early.
  ~LongRuns() {
    // Each run names itself in the folder as it starts: all of them are waited for, a while.
    for (int i = 0; i < 500 && Count() < started; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (const auto& e : fs::directory_iterator(pids_)) ::kill(std::stoi(e.path().filename().string()), SIGKILL);
  }
  std::size_t started = 0;
  LongRuns(const LongRuns&) = delete;
  LongRuns& operator=(const LongRuns&) = delete;

 private:
  std::size_t Count() const {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(pids_)) ++count;
    return count;
  }
  fs::path pids_;
};

TEST_F(ProgramStartTest, RunningRendersHoldNoDescriptorOfOurs) {
  // $0 is the script's path, so each run writes its pid file into bin/long.d; exec keeps that pid
  // for sleep, so the kill ends the sleep itself.
  Write(root / "bin" / "long", "#!/bin/sh\ntouch \"$0.d/$$\"\nexec sleep 60\n");
  fs::create_directories(root / "bin" / "long.d");
  LongRuns runs(root / "bin" / "long.d");
  ASSERT_GE(Start("long"), 32u);  // the reaper's thread, once
  ++runs.started;
  // Taken after the first start, so whatever that start keeps open is already in the count.
  const std::size_t before = OpenDescriptors();
  constexpr int kRenders = 64;
  for (int i = 0; i < kRenders; ++i, ++runs.started) ASSERT_GE(Start("long"), 32u);
  EXPECT_EQ(OpenDescriptors(), before) << "with " << kRenders + 1 << " renders running";
}

// A program-information file that asks for a terminal: the one the system chose, xterm, or none.
TEST_F(ProgramStartTest, ATerminalIsTheSystemsChoiceElseXtermElseTheUserIsToldOnce) {
  // Terminal=1 asks for the program to run in a terminal.
  Write(root / "bin" / "POV.PIF", "[Program]\r\nProgram=recorder\r\nTerminal=1\r\n",
        fs::perms::owner_read | fs::perms::owner_write);
  // DISPLAY is set so a graphical terminal can be chosen; XDG_CACHE_HOME places the log the notice
  // names under root/cache.
  const ScopedEnv display("DISPLAY", ":0");
  const ScopedEnv cache("XDG_CACHE_HOME", (root / "cache").string());
  struct Case {
    std::vector<std::string> terminals;  // copies of the recorder by these names, alone on PATH
    std::vector<std::string> args;       // what the first program started was given
  };
  const std::string recorder = (root / "bin" / "recorder").string();
  // x-terminal-emulator is taken before xterm and gets -T and -e; xterm alone also gets -hold;
  // with no terminal the program starts directly with only the line's words.
  const std::vector<Case> cases = {
      {{"x-terminal-emulator", "xterm"}, {"-T", "POV-Ray", "-e", recorder, "+Iscene.pov"}},
      {{"xterm"}, {"-hold", "-T", "POV-Ray", "-e", recorder, "+Iscene.pov"}},
      {{}, {"+Iscene.pov"}},
  };
  std::vector<std::string> notices;
  for (const Case& c : cases) {
    fs::remove_all(root / "records");
    fs::create_directories(root / "records");
    fs::remove_all(root / "path");
    fs::create_directories(root / "path");
    for (const std::string& name : c.terminals) fs::copy_file(LUMARI_RECORDER, root / "path" / name);
    // PATH holds only this case's terminals; the recorder itself is still found in root/bin, the
    // starter's own folder.
    const ScopedEnv path("PATH", (root / "path").string());
    PosixProgramStarter starter({root / "bin"}, [&](const std::string& notice) { notices.push_back(notice); });
    ASSERT_GE(starter.WinExec("POV.PIF +Iscene.pov", SW_SHOW), 32u);
    EXPECT_EQ(Records(1)[0].args, c.args);
  }
  // Only the case without a terminal gives a notice, and it names render.log under cache/lumari.
  ASSERT_EQ(notices.size(), 1u) << "only when no terminal was found";
  EXPECT_NE(notices[0].find((root / "cache" / "lumari" / "render.log").string()), std::string::npos) << notices[0];
  // A second starter with still no terminal on PATH gives no further notice, so the notice is
  // given once for the whole run, not once per starter.
  PosixProgramStarter again({root / "bin"}, [&](const std::string& notice) { notices.push_back(notice); });
  const ScopedEnv path("PATH", (root / "path").string());
  ASSERT_GE(again.WinExec("POV.PIF +Iscene.pov", SW_SHOW), 32u);
  EXPECT_EQ(notices.size(), 1u) << "said once a run";
}

}  // namespace
}  // namespace lumari
