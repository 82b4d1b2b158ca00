// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "../support/files.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TestFolder;

// The defaults give an empty start folder and Group::Ours, which the group test further down
// expects to leave the program in this process's group.
ProgramStart Start(std::vector<std::string> args, fs::path folder = {},
                   ProgramStart::Group group = ProgramStart::Group::Ours) {
  ProgramStart start;
  start.args = std::move(args);
  start.folder = std::move(folder);
  start.group = group;
  return start;
}

// Retries waitpid when a signal interrupts it with EINTR; any other failure ends the loop with
// status still 0, and ExitStatusOf turns the raw status into one number.
int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return ExitStatusOf(status);
}

// Runs `args` with its standard output in a file of `folder` and returns what it wrote.
std::string OutputOf(ProgramStart start, const fs::path& folder) {
  const fs::path file = folder / "out.txt";
  // O_CLOEXEC keeps this descriptor from reaching the program by plain inheritance, so it can only
  // arrive as the output handed on in the start.
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  start.output = out;
  const StartedProgram started = StartProgram(start);
  ::close(out);
  EXPECT_EQ(started.error, 0) << std::strerror(started.error);
  // A failed start gives pid -1, as the next test expects, and there is then no child to wait for.
  if (started.pid > 0) {
    EXPECT_EQ(WaitFor(started.pid), 0);
  }
  return ReadText(file);
}

// Each case is expected to fail with the errno execve would give, for example EACCES for a folder
// and ENOENT for an empty argument list or a missing start folder.
TEST(ProcessTest, AStartThatFailsSaysWhyAndLeavesNoChild) {
  TestFolder folder;
  const fs::path text = folder.path() / "notes.txt";
  std::ofstream(text) << "not a program\n";
  ::chmod(text.c_str(), 0644);
  struct Case {
    const char* what;
    std::vector<std::string> args;
    fs::path folder;
    int error;
  } cases[] = {
      {"no such file", {(folder.path() / "missing").string()}, {}, ENOENT},
      {"not on PATH", {"lumari-no-such-program"}, {}, ENOENT},
      {"no words", {}, {}, ENOENT},
      {"a file that may not be run", {text.string()}, {}, EACCES},
      {"a folder", {folder.path().string()}, {}, EACCES},
      {"a start folder that is not there", {"true"}, folder.path() / "gone", ENOENT},
  };
  for (const Case& c : cases) {
    const StartedProgram started = StartProgram(Start(c.args, c.folder));
    EXPECT_EQ(started.error, c.error) << c.what << ": " << std::strerror(started.error);
    EXPECT_EQ(started.pid, -1) << c.what;
  }
  // With WNOHANG, waitpid returns 0 while any child still runs and a pid for any finished one, so
  // -1 can only mean this process has no child at all.
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a failed start left a child to reap";
}

// In the script $$ is the shell's own pid, so kill signals the shell itself; a death by SIGKILL
// must read as kExitSignalBase + SIGKILL, distinct from any exit code below that base.
TEST(ProcessTest, ExitStatusesReadAsAShellTellsThem) {
  struct Case {
    const char* script;
    int status;
  } cases[] = {{"exit 0", 0},
               {"exit 3", 3},
               {"kill -KILL $$", kExitSignalBase + SIGKILL},
               {"kill -INT $$", kExitSignalBase + SIGINT}};
  for (const Case& c : cases) {
    const StartedProgram started = StartProgram(Start({"sh", "-c", c.script}));
    ASSERT_EQ(started.error, 0) << c.script;
    EXPECT_EQ(WaitFor(started.pid), c.status) << c.script;
  }
}

TEST(ProcessTest, TheProgramGetsItsGroupFolderAndOutputsAndNothingElseOfOurs) {
  TestFolder folder;
  // A descriptor of ours without close-on-exec, and an ignored signal, must not reach it.
  const int stray = ::open("/dev/null", O_RDONLY);
  const auto ignored = std::signal(SIGUSR1, SIG_IGN);

  // ls reads its own descriptor table: 0, 1 and 2 come from the start, and `stray`, opened without
  // O_CLOEXEC, must not show up among them.
  EXPECT_EQ(OutputOf(Start({"ls", "/proc/self/fd"}), folder.path()), "0\n1\n2\n3\n");  // 3: ls's own
  EXPECT_EQ(OutputOf(Start({"pwd"}, folder.path()), folder.path()), folder.path().string() + "\n");
  // The ignored signals as a mask, bit N-1 for signal N; 32 and 33 belong to the C library's
  // threads, which no program can set.
  const std::string status = OutputOf(Start({"grep", "SigIgn", "/proc/self/status"}), folder.path());
  ASSERT_TRUE(status.starts_with("SigIgn:\t")) << status;
  // Skips the 8 characters of "SigIgn:\t" and reads the rest as a hexadecimal mask.
  const unsigned long long ignoredMask = std::stoull(status.substr(8), nullptr, 16);
  // SIGUSR1 is ignored here, so a set bit outside the two masked ones would mean the program
  // inherited that ignored disposition.
  EXPECT_EQ(ignoredMask & ~0x180000000ULL, 0u) << status;

  // Restores the disposition std::signal returned, so later tests see the signal as before.
  std::signal(SIGUSR1, ignored);
  ::close(stray);

  struct Case {
    ProgramStart::Group group;
    const char* what;
  } cases[] = {{ProgramStart::Group::Ours, "ours"},
               {ProgramStart::Group::Own, "group"},
               {ProgramStart::Group::OwnSession, "session"}};
  for (const Case& c : cases) {
    const StartedProgram started = StartProgram(Start({"sleep", "5"}, {}, c.group));
    ASSERT_EQ(started.error, 0);
    // Read before the kill and the wait, while the pid still names the program.
    const pid_t group = ::getpgid(started.pid), session = ::getsid(started.pid);
    ::kill(started.pid, SIGKILL);
    WaitFor(started.pid);
    // Group::Ours must leave the program in another group, whose id is not its pid; Own and
    // OwnSession make it lead its own group, and only OwnSession also makes it lead a session.
    EXPECT_EQ(group == started.pid, c.group != ProgramStart::Group::Ours) << c.what;
    EXPECT_EQ(session == started.pid, c.group == ProgramStart::Group::OwnSession) << c.what;
  }
}

// With our standard input closed, the file opened next takes its number: handed on as the output,
// it must not be overwritten by the input that is copied into place first.
TEST(ProcessTest, AnOutputThatHoldsTheNumberOfAStandardDescriptorStillReachesTheProgram) {
  TestFolder folder;
  const fs::path file = folder.path() / "out.txt";
  // Keeps a copy of standard input so it can be put back after the start.
  const int savedInput = ::dup(STDIN_FILENO);
  ::close(STDIN_FILENO);
  // open takes the lowest free number, which is 0 now that standard input is closed.
  const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int devNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ProgramStart start = Start({"echo", "hello"});
  start.input = devNull;
  start.output = out;
  const StartedProgram started = StartProgram(start);
  ::dup2(savedInput, STDIN_FILENO);  // closes `out` too
  ::close(savedInput);
  ::close(devNull);
  // Checked only after standard input is restored, since ASSERT returns at once and would
  // otherwise leave it closed.
  ASSERT_EQ(out, STDIN_FILENO) << "the output did not take the number of the closed input";
  ASSERT_EQ(started.error, 0) << std::strerror(started.error);
  EXPECT_EQ(WaitFor(started.pid), 0);
  EXPECT_EQ(ReadText(file), "hello\n");
}

}  // namespace
}  // namespace lumari
