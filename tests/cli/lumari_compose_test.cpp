// SPDX-License-Identifier: GPL-3.0-or-later
// lumari-compose as a script would use it: its output, its errors, its exit status.
#include <gtest/gtest.h>

#include "../support/files.h"
#include "../support/run_program.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;
using testing_support::TestFolder;

using Result = testing_support::ProgramResult;

class LumariComposeTest : public testing::Test {
 protected:
  // Points XDG_CONFIG_HOME into the test's folder so the program never reads the user's own
  // settings; "config" does not exist until a test creates it, which gives the first-run defaults.
  void SetUp() override { setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1); }

  Result Run(std::vector<std::string> args) {
    args.insert(args.begin(), LUMARI_COMPOSE);
    return testing_support::RunProgram(args, dir, true);
  }

  TestFolder folder;
  // Initialised from `folder`, so `folder` must stay declared first; swapping the two members
  // would read a folder not yet constructed.
  fs::path dir = folder.path();
};

TEST_F(LumariComposeTest, PrintsTheLineOfAGivenFileAsTheWindowWouldCompose) {
  // With AAACTIVE=0 the expected line carries no anti-aliasing option although AANBYNRAY is set;
  // ISWIDTH=320 becomes +W320 and RPIROWSTART=5 becomes +SR5.
  std::ofstream(dir / "chess.ini") << "[Lumari]\r\nINFILE=C:\\SCENES\\CHESS.POV\r\nAAACTIVE=0\r\nAANBYNRAY=4\r\n"
                                      "IMAGESIZE=custom\r\nISWIDTH=320\r\nRPIACTIVE=1\r\nRPIROWSTART=5\r\n";
  const Result r = Run({(dir / "chess.ini").string()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "POV.PIF +IC:\\SCENES\\CHESS.POV -P -C +X -V +W320 +SR5\n");
  EXPECT_EQ(r.err, "");
}

// The option sets that come with Lumari, each named as a user in its folder would type it.
TEST_F(LumariComposeTest, ComposesEachInstalledOptionSet) {
  const std::vector<std::pair<std::string, std::string>> sets = {
      {"DRAFT.INI", "POV.PIF -P -C +X -V +W320 +H200 +Q4\n"},
      {"FINAL.INI", "POV.PIF -P -C +X -V +W1024 +H768 +A0.2 +J\n"},
      {"PRINT.INI", "POV.PIF -P -C +X -V +W3508 +H2480 +A0.2 +J\n"},
  };
  for (const auto& [name, line] : sets) {
    fs::copy_file(fs::path(LUMARI_SETS) / name, dir / name);
    // Only the bare name is passed, so it is found relative to `dir`, the working directory Run
    // gives the program.
    const Result r = Run({name});
    EXPECT_EQ(r.status, 0) << name << ": " << r.err;
    EXPECT_EQ(r.out, line) << name;
  }
}

TEST_F(LumariComposeTest, WithoutAFileTheUsersSettingsOrTheFirstRunDefaultsApply) {
  // No LUMARI.INI exists yet, so only the first-run size of 640 x 480 appears.
  EXPECT_EQ(Run({}).out, "POV.PIF -P -C +X -V +W640 +H480\n");
  fs::create_directories(dir / "config" / "lumari");
  // In the expected line, VERSIONCOMP=1 adds +MV1.0 and OUTFORMAT=Raw adds +FR, both read from
  // plain LF lines.
  std::ofstream(dir / "config" / "lumari" / "LUMARI.INI") << "[Lumari]\nVERSIONCOMP=1\nOUTFORMAT=Raw\n";
  const Result r = Run({});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "POV.PIF +MV1.0 -P -C +X -V +W640 +H480 +FR\n");
}

TEST_F(LumariComposeTest, AFileThatCannotBeReadIsAnErrorWithStatusTwo) {
  fs::create_directories(dir / "a folder");
  // A missing file and a folder are both unreadable: status 2, nothing on stdout, and the path
  // named on stderr.
  for (const fs::path& bad : {dir / "missing.ini", dir / "a folder"}) {
    const Result r = Run({bad.string()});
    EXPECT_EQ(r.status, 2) << bad;
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot read the settings file " + bad.string()), std::string::npos) << r.err;
  }
  // Two file arguments and an unknown option are usage errors with the same status.
  EXPECT_EQ(Run({"a", "b"}).status, 2);
  EXPECT_EQ(Run({"--bogus"}).status, 2);
}

// Lumari's own file where it cannot be reached: a message with the reason, never an abort.
TEST_F(LumariComposeTest, OwnSettingsThatCannotBeReachedAreAnErrorThatSaysWhy) {
  fs::create_directories(dir / "config" / "lumari");
  // The link points at its own name, so opening it loops until the system gives up.
  fs::create_symlink("LUMARI.INI", dir / "config" / "lumari" / "LUMARI.INI");
  struct Case {
    std::string configHome;
    std::string reason;
  };
  // The 5000-character folder exceeds the path limit; each reason is the system's error text for
  // its case.
  for (const Case& c : {Case{(dir / "config").string(), "Too many levels of symbolic links"},
                        Case{(dir / std::string(5000, 'x')).string(), "File name too long"}}) {
    // Overrides the value SetUp set, for the Run that follows.
    setenv("XDG_CONFIG_HOME", c.configHome.c_str(), 1);
    const Result r = Run({});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_NE(r.err.find("cannot read the settings file " + c.configHome), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

TEST_F(LumariComposeTest, HelpExplainsItself) {
  const Result r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  // Help goes to stdout with status 0, unlike the usage errors above.
  EXPECT_TRUE(r.out.starts_with("Usage: lumari-compose [FILE]\n"));
  EXPECT_NE(r.out.find("Exit status"), std::string::npos);
}

}  // namespace
}  // namespace lumari
