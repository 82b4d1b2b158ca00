// SPDX-License-Identifier: GPL-3.0-or-later
// Saves that are killed, and saves by two programs at once, never leave a broken settings file.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "../support/files.h"
#include "../support/settings_keys.h"
#include "options/controls.h"
#include "options/memory_form.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"
#include "settings/settings.h"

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

// The file system calls of a save, each of which can be made to fail, as a full disk or a lost
// server would make it fail.
class FailingCalls final : public FileCalls {
 public:
  enum Step { kNone, kWrite, kSync, kLink, kRename };
  Step failing = kNone;
  int error = EIO;
  std::size_t bytesBeforeFailing = 0;  // for kWrite: what the disk takes before it is full
  bool unnamedFiles = true;            // false: a file system without O_TMPFILE, such as NFS

  int OpenUnnamed(const char* folder, mode_t mode) override {
    if (unnamedFiles) return FileCalls::OpenUnnamed(folder, mode);
    errno = EOPNOTSUPP;
    return -1;
  }
  ssize_t Write(int fd, const void* data, std::size_t size) override {
    if (failing != kWrite) return FileCalls::Write(fd, data, size);
    if (written_ >= bytesBeforeFailing) return Fail();
    const std::size_t room = std::min(size, bytesBeforeFailing - written_);
    const ssize_t n = FileCalls::Write(fd, data, room);
    if (n > 0) written_ += static_cast<std::size_t>(n);
    return n;
  }
  int Sync(int fd) override { return failing == kSync ? static_cast<int>(Fail()) : FileCalls::Sync(fd); }
  int Link(const char* from, const char* to) override {
    return failing == kLink ? static_cast<int>(Fail()) : FileCalls::Link(from, to);
  }
  int Rename(const char* from, const char* to) override {
    return failing == kRename ? static_cast<int>(Fail()) : FileCalls::Rename(from, to);
  }

 private:
  ssize_t Fail() const {
    errno = error;
    return -1;
  }
  std::size_t written_ = 0;
};

// Every step of a save failed in turn, with and without unnamed files: the reason comes back, the
// old file is byte for byte as it was, and nothing is left beside it.
TEST_F(SaveFaultTest, EachStepOfASaveThatFailsLeavesTheOldFileIntact) {
  ASSERT_EQ(Wait(StartWorker("old", 1)), 0);
  const std::string before = testing_support::ReadText(dir / "LUMARI.INI");
  struct Case {
    const char* what;
    FailingCalls::Step step;
    int error;
    std::size_t bytes;
  };
  const std::vector<Case> cases = {
      {"a disk full at the first byte", FailingCalls::kWrite, ENOSPC, 0},
      {"a disk full half-way", FailingCalls::kWrite, ENOSPC, 300},
      {"a disk full at the last byte", FailingCalls::kWrite, ENOSPC, before.size() - 1},
      {"a file-size limit", FailingCalls::kWrite, EFBIG, 100},
      {"a sync that fails", FailingCalls::kSync, EIO, 0},
      {"a rename that fails", FailingCalls::kRename, EXDEV, 0},
  };
  for (const bool unnamed : {true, false}) {
    std::vector<Case> all = cases;
    if (unnamed) all.push_back({"a link that fails", FailingCalls::kLink, ENOSPC, 0});
    for (const Case& c : all) {
      const std::string context = std::string(c.what) + (unnamed ? "" : ", without unnamed files");
      FailingCalls calls;
      calls.unnamedFiles = unnamed;
      calls.failing = c.step;
      calls.error = c.error;
      calls.bytesBeforeFailing = c.bytes;
      ProfileFileService profile(dir, calls);
      MemoryForm form;
      LoadSettings(form, profile, {});
      form.SetFieldText(IDC_INFILE, "new.pov");
      EXPECT_EQ(SaveSettingsFile(form, profile), std::error_code(c.error, std::generic_category())) << context;
      EXPECT_EQ(testing_support::ReadText(dir / "LUMARI.INI"), before) << context;
      std::vector<std::string> names;
      for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
      std::sort(names.begin(), names.end());
      EXPECT_EQ(names, (std::vector<std::string>{".LUMARI.INI.lock", "LUMARI.INI"})) << context;
    }
    // Nothing failing: the same path saves.
    FailingCalls calls;
    calls.unnamedFiles = unnamed;
    ProfileFileService profile(dir, calls);
    MemoryForm form;
    LoadSettings(form, profile, {});
    form.SetFieldText(IDC_INFILE, unnamed ? "unnamed.pov" : "named.pov");
    ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
    EXPECT_EQ(FindProfileValue(testing_support::ReadText(dir / "LUMARI.INI"), "Lumari", "INFILE"),
              unnamed ? "unnamed.pov" : "named.pov");
    ExpectWholeFile(unnamed ? "unnamed" : "named");
    // Back to the old file for the next round.
    std::ofstream(dir / "LUMARI.INI", std::ios::binary) << before;
  }
}

// Without /proc an unnamed file cannot be given a name; the save takes a named one instead.
TEST_F(SaveFaultTest, WithoutProcASaveTakesANamedTemporaryFile) {
  FailingCalls calls;
  calls.failing = FailingCalls::kLink;
  calls.error = ENOENT;
  ProfileFileService profile(dir, calls);
  MemoryForm form;
  LoadSettings(form, profile, {});
  ASSERT_EQ(SaveSettingsFile(form, profile), std::error_code());
  ExpectWholeFile("without /proc");
}

}  // namespace
}  // namespace lumari
