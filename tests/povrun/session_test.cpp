// SPDX-License-Identifier: GPL-3.0-or-later
// A long render in a terminal, through the runner's real code: stopped by a key or a signal,
// continued, and showing its progress.
#include <dirent.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>

#include "../support/files.h"
#include "../support/processes.h"
#include "../support/pty_program.h"

namespace {

namespace fs = std::filesystem;
namespace testing_support = lumari::testing_support;
using testing_support::ProcessNaming;
using Clock = std::chrono::steady_clock;

// The figure of the last progress line shown, or -1.
int LastPercent(const std::string& output) {
  const auto at = output.rfind("% of the rows");
  if (at == std::string::npos) return -1;
  const auto start = output.find_last_not_of("0123456789", at - 1) + 1;
  return std::stoi(output.substr(start, at - start));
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
  auto started = Clock::now();
  {
    testing_support::PtyProgram whole(Line({"-X"}), dir);
    ASSERT_TRUE(whole.WaitFor("% of the rows (")) << whole.output();
    whole.Type("q ");  // -X: keys are ignored
    ASSERT_EQ(whole.Wait(), 0) << whole.output();
  }
  const auto full = Clock::now() - started;
  const auto expected = testing_support::ReadBytes(image);
  fs::remove(image);

  {
    testing_support::PtyProgram stopped(Line({"+X"}), dir);
    ASSERT_TRUE(stopped.WaitUntil([](const std::string& output) { return LastPercent(output) >= 50; }))
        << stopped.output();
    stopped.Type("x");
    EXPECT_EQ(stopped.Wait(), 2) << stopped.output();
    EXPECT_NE(stopped.output().find("the render was stopped by a key after "), std::string::npos) << stopped.output();
    EXPECT_NE(stopped.output().find("Tick \"Continue an aborted partial image\" (+C)"), std::string::npos);
    EXPECT_FALSE(fs::exists(image));
    ExpectNothingLeft("key");
  }

  started = Clock::now();
  testing_support::PtyProgram continued(Line({"+C"}), dir);
  ASSERT_EQ(continued.Wait(), 0) << continued.output();
  const auto rest = Clock::now() - started;
  EXPECT_EQ(continued.output().find("there is no stopped render"), std::string::npos) << continued.output();
  EXPECT_EQ(testing_support::ReadBytes(image), expected) << "a continued render gives the bytes of a whole one";
  EXPECT_LT(rest, full) << "the continue rendered only what was left";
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

TEST_F(SessionTest, WorkFoldersOfKilledRunnersGoAndOnlyThose) {
  fs::create_directories(tmp / "povrun-mine00");  // no mark: not provably the runner's
  fs::create_directories(tmp / "povrun-dead00");
  std::ofstream(tmp / "povrun-dead00" / "povrun.owner") << "999999999 1\n";
  std::ofstream(tmp / "povrun-dead00" / "image.pov-state") << "state";
  testing_support::PtyProgram render({LUMARI_POVRUN, "+I" + (dir / "ball.pov").string(), "+W8", "+H8"}, dir);
  ASSERT_EQ(render.Wait(), 0) << render.output();
  EXPECT_FALSE(fs::exists(tmp / "povrun-dead00"));
  EXPECT_TRUE(fs::exists(tmp / "povrun-mine00"));
}

}  // namespace
