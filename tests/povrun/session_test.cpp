// SPDX-License-Identifier: GPL-3.0-or-later
// A long render in a terminal, through the runner's real code: stopped by a key or a signal,
// continued, and showing its progress.
#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "../support/files.h"
#include "../support/processes.h"
#include "../support/pty_program.h"
#include "../support/run_program.h"

namespace {

namespace fs = std::filesystem;
namespace testing_support = lumari::testing_support;
using testing_support::ProcessNaming;
using Clock = std::chrono::steady_clock;

// The figure of the last (or the first) progress line shown, or -1.
int Percent(const std::string& output, bool last = true) {
  const auto at = last ? output.rfind("% of the rows") : output.find("% of the rows");
  if (at == std::string::npos) return -1;
  const auto start = output.find_last_not_of("0123456789", at - 1) + 1;
  return std::stoi(output.substr(start, at - start));
}

// The processor time that the ended children of this test (the runner and its POV-Ray) used.
double ChildrenSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

ino_t Inode(const fs::path& file) {
  struct stat st {};
  ::stat(file.c_str(), &st);
  return st.st_ino;
}

class SessionTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(tmp);
    fs::copy(LUMARI_SCENES, dir);
    setenv("TMPDIR", tmp.c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("LUMARI_POVRAY");
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  // A render of a few seconds, so that there is time to stop it halfway.
  std::vector<std::string> Line(std::vector<std::string> more) {
    std::vector<std::string> line = {
        LUMARI_POVRUN, "+I" + (dir / "ball.pov").string(), "+O" + image.string(), "+W1024", "+H768", "+A0.0", "+R3",
        "-V"};
    line.insert(line.end(), more.begin(), more.end());
    return line;
  }

  // Nothing of the render is left: no POV-Ray and no work folder.
  void ExpectNothingLeft(const std::string& what) {
    EXPECT_FALSE(ProcessNaming(tmp.string())) << what << ": POV-Ray outlived the runner";
    EXPECT_TRUE(fs::is_empty(tmp)) << what << ": the runner left files in TMPDIR";
  }

  testing_support::TestFolder folder;
  fs::path dir = folder.path();
  fs::path tmp = dir / "tmp";
  fs::path image = dir / "ball.tga";
};

TEST_F(SessionTest, AKeyStopsAnAbortableRenderAndContinueFinishesTheSameImageSooner) {
  double before = ChildrenSeconds();
  {
    testing_support::PtyProgram whole(Line({"-X"}), dir);
    ASSERT_TRUE(whole.WaitFor("% of the rows (")) << whole.output();
    whole.Type("q ");  // -X: keys are ignored
    ASSERT_EQ(whole.Wait(), 0) << whole.output();
  }
  const double full = ChildrenSeconds() - before;
  const auto expected = testing_support::ReadBytes(image);
  fs::remove(image);

  {
    testing_support::PtyProgram stopped(Line({"+X"}), dir);
    ASSERT_TRUE(stopped.WaitUntil([](const std::string& output) { return Percent(output) >= 50; })) << stopped.output();
    stopped.Type("x");
    EXPECT_EQ(stopped.Wait(), 2) << stopped.output();
    EXPECT_NE(stopped.output().find("the render was stopped by a key after "), std::string::npos) << stopped.output();
    EXPECT_NE(stopped.output().find("Tick \"Continue an aborted partial image\" (+C)"), std::string::npos);
    EXPECT_FALSE(fs::exists(image));
    ExpectNothingLeft("key");
  }

  before = ChildrenSeconds();
  testing_support::PtyProgram continued(Line({"+C"}), dir);
  ASSERT_EQ(continued.Wait(), 0) << continued.output();
  const double rest = ChildrenSeconds() - before;
  EXPECT_GE(Percent(continued.output(), false), 50) << "the rows done before count: " << continued.output();
  EXPECT_EQ(continued.output().find("there is no stopped render"), std::string::npos) << continued.output();
  EXPECT_EQ(testing_support::ReadBytes(image), expected) << "a continued render gives the bytes of a whole one";
  // Processor time, not the clock: other work on the machine slows both alike.
  EXPECT_LT(rest, full * 0.8) << "the continue rendered only what was left";
  EXPECT_TRUE(fs::is_empty(dir / "cache" / "lumari" / "continue")) << "a finished image needs no state";
  ExpectNothingLeft("continue");

  testing_support::PtyProgram again(Line({"+C"}), dir);
  ASSERT_EQ(again.Wait(), 0);
  EXPECT_NE(again.output().find("+C: there is no stopped render of this image to continue"), std::string::npos);
}

TEST_F(SessionTest, EndingTheRunnerEndsPovrayAndLeavesNothingBehind) {
  for (int signal : {SIGTERM, SIGHUP, SIGINT}) {
    testing_support::PtyProgram render(Line({"-X"}), dir);
    ASSERT_TRUE(render.WaitFor("% of the rows (")) << render.output();
    render.Signal(signal);
    EXPECT_EQ(render.Wait(), 128 + signal) << render.output();
    EXPECT_NE(render.output().find("the render was stopped by "), std::string::npos) << render.output();
    EXPECT_FALSE(fs::exists(image));
    ExpectNothingLeft(strsignal(signal));
  }
}

// A runner killed outright leaves its work folder, POV-Ray's buffer file in /tmp (3.7 puts it
// there whatever TMPDIR says) and perhaps a half-written image; the next start removes them, and
// nothing of anyone else's.
TEST_F(SessionTest, WhatKilledRunnersLeftGoesAtTheNextStartAndOnlyThat) {
  fs::create_directories(tmp / "povrun-mine00");     // no owner in its name
  const fs::path dead = tmp / "povrun-999999999-1";  // no such process: gone
  fs::create_directories(dead);
  // Its half-written image is recorded with its inode; a file of the same look that it did not
  // record, and one put in place of a recorded name since, are the user's.
  const fs::path halfWritten = dir / ".ball.tga.lumari-999999999-123456";
  const fs::path lookAlike = dir / ".ball.tga.lumari-999999999-abcdef";
  const fs::path replaced = dir / ".ball.tga.lumari-999999999-654321";
  for (const fs::path& file : {halfWritten, lookAlike, replaced}) std::ofstream(file) << "TGA";
  {
    std::ofstream record(dead / "temporaries");
    record << Inode(halfWritten) << ' ' << halfWritten.string() << '\n';
    record << Inode(replaced) + 1 << ' ' << replaced.string() << '\n';
  }
  const std::string running = "povrun-" + std::to_string(::getpid()) + "-" + [] {
    std::ifstream in("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(in)), {});
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 22; ++i) fields >> field;
    fields >> field;
    return field;
  }();
  fs::create_directories(tmp / running);  // a runner that runs (this test): kept

  std::string buffer;
  long povray = 0;
  {
    // 3.7 buffers an image in a file only when it is big.
    testing_support::PtyProgram render(
        {LUMARI_POVRUN, "+I" + (dir / "ball.pov").string(), "+O" + image.string(), "+W3000", "+H3000", "+Q0", "-X"},
        dir);
    ASSERT_TRUE(render.WaitFor("% of the rows (")) << render.output();
    fs::path work;
    for (const auto& entry : fs::directory_iterator(tmp))
      if (fs::exists(entry.path() / "povray.pid")) work = entry.path();
    ASSERT_FALSE(work.empty());
    std::ifstream(work / "povray.pid") >> povray;
    buffer = "/tmp/pov" + std::to_string(povray);
    ASSERT_TRUE(fs::exists(buffer)) << "3.7 buffers the image while it renders";
  }  // killed outright as it goes
  // POV-Ray dies with the runner, a moment later.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (::kill(static_cast<pid_t>(povray), 0) == 0 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_NE(::kill(static_cast<pid_t>(povray), 0), 0) << "POV-Ray outlived the runner";
  EXPECT_TRUE(fs::exists(buffer)) << "POV-Ray died with the runner and left its buffer";

  testing_support::PtyProgram next({LUMARI_POVRUN, "+I" + (dir / "ball.pov").string(), "+W8", "+H8"}, dir);
  ASSERT_EQ(next.Wait(), 0) << next.output();
  EXPECT_FALSE(fs::exists(buffer));
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_FALSE(fs::exists(halfWritten));
  EXPECT_TRUE(fs::exists(lookAlike));
  EXPECT_TRUE(fs::exists(replaced));
  EXPECT_TRUE(fs::exists(tmp / "povrun-mine00"));
  EXPECT_TRUE(fs::exists(tmp / running));
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tmp)) ++left;
  EXPECT_EQ(left, 2u) << "the killed runner's folder is gone";
}

// A stop that comes when every row is done loses nothing: the image is written, and the status
// says that the runner was told to end. A stand-in for POV-Ray finishes, then waits to be stopped.
TEST_F(SessionTest, AStopAfterTheLastRowStillWritesTheImage) {
  const fs::path finished = dir / "finished.tga";
  ASSERT_EQ(testing_support::RunProgram({"/usr/bin/env", "povray", "+I" + (dir / "ball.pov").string(),
                                         "+O" + finished.string(), "+FT", "-D", "-V", "+W32", "+H24"},
                                        dir, false)
                .status,
            0);
  const fs::path povray = dir / "finishing-povray";
  std::ofstream(povray) << "#!/bin/sh\n"
                           "for arg; do case $arg in +O*) out=${arg#+O\\\"}; out=${out%\\\"};; esac; done\n"
                           "cp '"
                        << finished.string()
                        << "' \"$out\"\n"
                           "echo '  Image resolution.....32 by 24 (rows 1 to 24, columns 1 to 32).'\n"
                           "echo 'Rendered 768 of 768 pixels (100%)'\n"
                           "trap 'exit 2' INT\n"
                           "while :; do sleep 1; done\n";
  fs::permissions(povray, fs::perms::owner_all);
  setenv("LUMARI_POVRAY", povray.c_str(), 1);
  testing_support::PtyProgram render(
      {LUMARI_POVRUN, "+I" + (dir / "ball.pov").string(), "+O" + image.string(), "+W32", "+H24"}, dir);
  ASSERT_TRUE(render.WaitFor("100% of the rows (24 of 24)")) << render.output();
  render.Signal(SIGTERM);
  EXPECT_EQ(render.Wait(), 128 + SIGTERM) << render.output();
  unsetenv("LUMARI_POVRAY");
  EXPECT_NE(render.output().find("done; the image is in " + image.string()), std::string::npos) << render.output();
  EXPECT_EQ(testing_support::ReadBytes(image).size(), 18u + 32 * 24 * 3);
}

}  // namespace
