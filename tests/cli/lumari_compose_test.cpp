// lumari-compose as a script would use it: its output, its errors, its exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "../support/files.h"

extern char** environ;

namespace lumari {
namespace {

namespace fs = std::filesystem;
using testing_support::ReadText;
using testing_support::TestFolder;

struct Result {
  int status;
  std::string out;
  std::string err;
};

class LumariComposeTest : public testing::Test {
 protected:
  void SetUp() override { setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1); }

  Result Run(std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, (dir / "out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (dir / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    args.insert(args.begin(), LUMARI_COMPOSE);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    waitpid(pid, &status, 0);
    return {WEXITSTATUS(status), ReadText(dir / "out"), ReadText(dir / "err")};
  }

  TestFolder folder;
  fs::path dir = folder.path();
};

TEST_F(LumariComposeTest, PrintsTheLineOfAGivenFileAsTheWindowWouldCompose) {
  std::ofstream(dir / "chess.ini") << "[Lumari]\r\nINFILE=C:\\SCENES\\CHESS.POV\r\nAAACTIVE=0\r\nAANBYNRAY=4\r\n"
                                      "IMAGESIZE=custom\r\nISWIDTH=320\r\nRPIACTIVE=1\r\nRPIROWSTART=5\r\n";
  const Result r = Run({(dir / "chess.ini").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "POV.PIF +IC:\\SCENES\\CHESS.POV -P -C +X -V +W320 +SR5\n");
  EXPECT_EQ(r.err, "");
}

TEST_F(LumariComposeTest, WithoutAFileTheUsersSettingsOrTheFirstRunDefaultsApply) {
  EXPECT_EQ(Run({}).out, "POV.PIF -P -C +X -V +W640 +H480\n");
  fs::create_directories(dir / "config" / "lumari");
  std::ofstream(dir / "config" / "lumari" / "LUMARI.INI") << "[Lumari]\nVERSIONCOMP=1\nOUTFORMAT=Raw\n";
  const Result r = Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "POV.PIF +MV1.0 -P -C +X -V +W640 +H480 +FR\n");
}

TEST_F(LumariComposeTest, AFileThatCannotBeReadIsAnErrorWithStatusTwo) {
  fs::create_directories(dir / "a folder");
  for (const fs::path& bad : {dir / "missing.ini", dir / "a folder"}) {
    const Result r = Run({bad.string()});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read the settings file " + bad.string()), std::string::npos) << r.err;
  }
  EXPECT_EQ(Run({"a", "b"}).status, 2);
  EXPECT_EQ(Run({"--bogus"}).status, 2);
}

TEST_F(LumariComposeTest, HelpExplainsItself) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(r.out.starts_with("Usage: lumari-compose [FILE]\n"));
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace lumari
