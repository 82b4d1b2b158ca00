// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that are killed, and saves by two programs at once, never leave a broken settings file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

#include "../support/files.h"
#include "../support/settings_keys.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"

extern char** environ;

namespace lumari {
namespace {

namespace fs = std::filesystem;

class SaveFaultTest : public testing::Test {
 protected:
  pid_t StartWorker(const std::string& tag, long count) {
    const std::string dirText = dir.string(), countText = std::to_string(count);
    char* argv[] = {const_cast<char*>(LUMARI_SAVE_WORKER), const_cast<char*>(dirText.c_str()),
                    const_cast<char*>(tag.c_str()), const_cast<char*>(countText.c_str()), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv, environ), 0);
    return pid;
  }

  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }

  // Every key once, and a scene file written by one of the savers.
  void ExpectWholeFile(const std::string& context) {
    const auto text = ReadWholeFile(dir / "LUMARI.INI");
    ASSERT_TRUE(text) << context;
    for (const std::string& key : testing_support::kSettingsKeys) {
      EXPECT_TRUE(FindProfileValue(*text, "Lumari", key)) << context << ": " << key;
      const std::string line = "\r\n" + key + "=";
      const auto first = text->find(line);
      EXPECT_EQ(text->find(line, first + 1), std::string::npos) << context << ": " << key << " twice";
    }
  }

  testing_support::TestFolder folder;
  fs::path dir = folder.path();
};

TEST_F(SaveFaultTest, ASaveKilledAtAnyMomentLeavesAWholeFile) {
  ASSERT_EQ(Wait(StartWorker("seed", 1)), 0);
  std::mt19937 random(20261212);
  std::uniform_int_distribution<int> delayUs(0, 30000);
  constexpr int kTrials = 150;
  for (int trial = 0; trial < kTrials; ++trial) {
    const pid_t worker = StartWorker("run" + std::to_string(trial), 1000000);
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
    kill(worker, SIGKILL);
    Wait(worker);
    ExpectWholeFile("trial " + std::to_string(trial));
    if (HasFailure()) break;
  }
  // The next save clears what the killed ones left behind.
  ASSERT_EQ(Wait(StartWorker("last", 1)), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".LUMARI.INI.lock", "LUMARI.INI"}));
  std::printf("killed %d saves at random moments\n", kTrials);
}

TEST_F(SaveFaultTest, TwoProgramsSavingAtOnceLeaveAWholeFile) {
  constexpr int kTrials = 20;
  for (int trial = 0; trial < kTrials; ++trial) {
    fs::remove(dir / "LUMARI.INI");
    const pid_t a = StartWorker("a", 5);
    const pid_t b = StartWorker("b", 5);
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);
    ExpectWholeFile("trial " + std::to_string(trial));
    const auto text = ReadWholeFile(dir / "LUMARI.INI");
    const auto scene = FindProfileValue(text.value_or(""), "Lumari", "INFILE").value_or("");
    EXPECT_TRUE(scene == "a-4" || scene == "b-4") << scene;
    if (HasFailure()) break;
  }
}

}  // namespace
}  // namespace lumari
