// SPDX-License-Identifier: GPL-3.0-or-later
// One image on many machines, through the runner with the real POV-Ray: strips on this machine,
// over ssh to an sshd of the test's own on loopback, and as Slurm jobs on a one-node
// cluster of the test's own. The assembled image has the bytes of one render; nothing of the
// user's is touched; every stop ends everything the render started, here and on the hosts.
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <thread>

#include "../support/files.h"
#include "../support/processes.h"
#include "../support/pty_program.h"
#include "../support/run_program.h"
#include "servers.h"

namespace {

namespace fs = std::filesystem;
namespace testing_support = lumari::testing_support;
using Result = testing_support::ProgramResult;
using namespace std::chrono_literals;

// A render with anti-aliasing and a partial image, whose strips must meet on POV-Ray's grid.
const std::vector<std::string> kShape = {"+W100", "+H90", "+A0.05", "+R3", "+SR5", "+ER80", "+SC10", "+EC90", "-V"};
// A render that takes seconds, to be stopped while it runs.
const std::vector<std::string> kLong = {"+W1600", "+H1200", "+A0.0", "-J", "+R3", "-V"};

// The environment variable that marks every process the test starts, and what logs in to its
// sshd: the test looks only at those.
constexpr const char* kMarkName = "LUMARI_FARM_TEST";

class FarmTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(LUMARI_SCENES, dir);
    fs::create_directories(dir / "tmp");
    fs::create_directories(remoteTmp);
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    setenv(kMarkName, mark.c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("LUMARI_POVRAY");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv(kMarkName);
  }

  std::vector<std::string> Line(const std::vector<std::string>& farm, const fs::path& output,
                                const std::vector<std::string>& shape, std::vector<std::string> more = {},
                                const std::string& scene = "ball.pov") const {
    std::vector<std::string> words = {LUMARI_POVRUN};
    words.insert(words.end(), farm.begin(), farm.end());
    words.push_back("+I" + (dir / scene).string());
    words.push_back("+O" + (dir / output).string());
    words.insert(words.end(), shape.begin(), shape.end());
    words.insert(words.end(), more.begin(), more.end());
    return words;
  }

  Result Run(const std::vector<std::string>& farm, const fs::path& output, std::vector<std::string> more = {}) {
    return testing_support::RunProgram(Line(farm, output, kShape, more), dir, false);
  }

  // The same render on one machine, for the bytes.
  std::vector<std::uint8_t> Whole(const std::string& format = "") {
    const Result r = Run({}, "whole", format.empty() ? std::vector<std::string>{} : std::vector<std::string>{format});
    EXPECT_EQ(r.status, 0) << r.out;
    return testing_support::ReadBytes(dir / "whole");
  }

  // Everything the test's renders started that still runs, here or on its hosts.
  std::vector<std::string> StillRunning() const {
    return testing_support::MarkedProcesses(std::string(kMarkName) + "=" + mark);
  }
  bool NothingRuns() const {
    return testing_support::Await([&] { return StillRunning().empty(); }, 5s);
  }
  std::string Running() const {
    std::string all;
    for (const std::string& p : StillRunning()) all += p + "\n";
    return all;
  }

  // True once a POV-Ray of the test's renders runs, here or on a host.
  bool PovrayRuns() const {
    return testing_support::Await([&] {
      const auto running = StillRunning();
      return std::any_of(running.begin(), running.end(),
                         [](const std::string& p) { return p.substr(0, p.find(' ')).ends_with("povray"); });
    });
  }

  std::string HostsFile(const std::vector<std::string>& lines) const {
    const fs::path file = dir / "hosts";
    std::ofstream out(file);
    for (const std::string& line : lines) out << line << "\n";
    return "--hosts=" + file.string();
  }

  // A second render of one image, started while the first runs (once the first holds the image):
  // it refuses at once, naming the first, and the first gives the bytes of one render.
  void ExpectOneRenderOfAnImageAtATime(const std::vector<std::string>& farm) {
    const std::vector<std::string> shape = {"+W320", "+H240", "+A0.05", "+R3", "-V"};
    ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape), dir, false).status, 0);
    const fs::path locks = dir / "cache" / "lumari" / "locks";
    testing_support::PtyProgram first(Line(farm, "image.tga", shape), dir);
    ASSERT_TRUE(testing_support::Await([&] {
      std::error_code ec;
      for (const auto& lock : fs::directory_iterator(locks, ec))
        if (fs::file_size(lock.path(), ec) > 0) return true;
      return false;
    })) << first.output();
    for (const std::vector<std::string>& second : {farm, std::vector<std::string>{}}) {
      const Result refused = testing_support::RunProgram(Line(second, "image.tga", shape), dir, false);
      EXPECT_EQ(refused.status, 2) << refused.out;
      EXPECT_NE(refused.out.find("cannot render: another render of " + (dir / "image.tga").string() +
                                 " is running (povrun, process " + std::to_string(first.pid()) + ", started at "),
                std::string::npos)
          << refused.out;
    }
    EXPECT_EQ(first.Wait(), 0) << first.output();
    EXPECT_EQ(testing_support::ReadBytes(dir / "image.tga"), testing_support::ReadBytes(dir / "whole.tga"));
    EXPECT_TRUE(fs::is_empty(locks)) << "the lock goes with its render";
  }

  // SIGKILL at moments spread over renders on an engine (after a line the runner says, and a
  // random wait within a second): within 15 s nothing of the render runs, here or on a host, and
  // `gone` holds (the hosts' folders, Slurm's queue). The next render takes up or removes what the
  // killed one left, and the last, finished, leaves no folder of any and nothing running.
  // The runners' short folders in /tmp (of their ssh connections).
  // The short folders in /tmp of the runners this test started: other tests' runners may be
  // running or killed beside it.
  static std::set<std::string> ShortFoldersOf(const std::set<pid_t>& runners) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator("/tmp"))
      for (const pid_t runner : runners)
        if (const std::string name = entry.path().filename().string();
            name.starts_with("povrun-" + std::to_string(runner) + "-") && name.ends_with(".ssh"))
          found.insert(name);
    return found;
  }

  template <typename Gone>
  void ExpectNothingOutlivesSigkill(const std::vector<std::string>& farm, Gone&& gone) {
    const std::vector<std::string> shape = {"+W480", "+H360", "+A0.05", "+R3", "-V"};
    std::vector<std::string> after = {"=== ", "strips.", "% of the rows", "strips done"};
    if (std::find(farm.begin(), farm.end(), "--farm=ssh") != farm.end()) after.push_back("the hosts get");
    std::mt19937 random(20261213);
    for (int i = 0; i < 20; ++i) {
      const std::string& said = after[static_cast<std::size_t>(i) % after.size()];
      const int wait = std::uniform_int_distribution<int>(0, 1000)(random);
      std::string output;
      {
        testing_support::PtyProgram render(Line(farm, "farm.tga", shape), dir);
        killedRunners.insert(render.pid());
        render.WaitFor(said);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        render.Signal(SIGKILL);
        output = render.output();
      }  // reaped
      EXPECT_TRUE(testing_support::Await([&] { return StillRunning().empty() && gone(); }, 15s))
          << said << " + " << wait << " ms\n"
          << Running() << output;
    }
    const Result last = testing_support::RunProgram(Line(farm, "farm.tga", shape), dir, false);
    EXPECT_EQ(last.status, 0) << last.out;
    EXPECT_TRUE(NothingRuns()) << Running();
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << fs::directory_iterator(dir / "tmp")->path();
    EXPECT_FALSE(fs::exists(dir / "farm.tga.strips"));
    const fs::path continues = dir / "cache" / "lumari" / "continue";
    EXPECT_TRUE(!fs::exists(continues) || fs::is_empty(continues));
  }

  testing_support::TestFolder folder;
  fs::path dir = folder.path();
  fs::path remoteTmp = dir / "on-the-hosts";  // the hosts' TMPDIR, where they keep their copies
  std::set<pid_t> killedRunners;              // ended by SIGKILL
  std::string mark = std::to_string(getpid()) + "-" + testing::UnitTest::GetInstance()->current_test_info()->name();
};

TEST_F(FarmTest, LocalStripsGiveTheBytesOfOneRenderInEveryFormat) {
  for (const std::string format : {"+FT", "+FD"}) {
    const auto whole = Whole(format);
    const Result r = Run({"--farm=local", "--strips=3"}, "farm", {format});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("3 of 3 strips done"), std::string::npos) << r.out;
    EXPECT_EQ(testing_support::ReadBytes(dir / "farm"), whole) << format;
  }
  ASSERT_EQ(Run({}, "whole", {"+FR"}).status, 0);
  ASSERT_EQ(Run({"--farm=local", "--strips=2"}, "farm", {"+FR"}).status, 0);
  for (const char* plane : {".red", ".grn", ".blu"})
    EXPECT_EQ(testing_support::ReadBytes(dir / ("farm" + std::string(plane))),
              testing_support::ReadBytes(dir / ("whole" + std::string(plane))))
        << plane;
  EXPECT_FALSE(fs::exists(dir / "cache" / "lumari" / "continue") &&
               !fs::is_empty(dir / "cache" / "lumari" / "continue"))
      << "a finished image keeps no strips";
}

TEST_F(FarmTest, OptionsThatCannotBeUsedAreRefused) {
  struct Case {
    std::vector<std::string> farm;
    std::string says;
  };
  for (const Case& c : std::vector<Case>{
           {{"--farm=cloud"}, "--farm: \"cloud\" is not local, ssh or slurm"},
           {{"--farm=local", "--strips=0"}, "--strips: \"0\" is not from 1 to 4096"},
           {{"--strips=2"}, "go with --farm=local, ssh or slurm"},
           {{"--farm=ssh"}, "--farm=ssh needs --hosts=FILE"},
           {{"--farm=local", "--colour=red"}, "is not an option of the runner"},
           {{"--farm=ssh", "--hosts=" + (dir / "none").string()},
            "the hosts file " + (dir / "none").string() + " cannot be read (No such file or directory)"},
           // "parallel" is the older name of "ssh".
           {{"--farm=parallel", HostsFile({"box", "me:pw@box"})}, "line 2 of the hosts file holds a password"},
           {{"--farm=ssh", "--hosts=" + dir.string()},
            "the hosts file " + dir.string() + " cannot be read (Is a directory)"},
           {{"--farm=ssh", "--hosts=/dev/null"}, "the hosts file /dev/null cannot be read (not a regular file)"},
       }) {
    const Result r = Run(c.farm, "x.tga");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "x.tga"));
  }
}

// An image too big for this machine is refused by every engine before anything starts, with the
// reason of one render.
TEST_F(FarmTest, ARenderTooBigIsRefusedByEveryEngineAsAlone) {
  const std::vector<std::string> huge = {"+W65535", "+H65535", "-V"};
  const Result alone = testing_support::RunProgram(Line({}, "huge.tga", huge), dir, false);
  ASSERT_EQ(alone.status, 2) << alone.out;
  const std::string why = alone.out.substr(alone.out.find("povrun: cannot render: "));
  ASSERT_NE(why.find(" needs "), std::string::npos) << why;
  for (const std::vector<std::string>& farm : std::vector<std::vector<std::string>>{
           {"--farm=local", "--strips=1"}, {"--farm=ssh", HostsFile({"box"})}, {"--farm=slurm"}}) {
    const Result r = testing_support::RunProgram(Line(farm, "huge.tga", huge), dir, false);
    EXPECT_EQ(r.status, 2) << r.out;
    EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" strips."), std::string::npos) << "nothing started\n" << r.out;
  }
}

// A program the engine needs that cannot be started is named with the reason of the failed start,
// and no file that is gone is named.
// --farm=local counts the room of every POV-Ray that runs at once: on a file system with the room
// for one render's image (a tmpfs of 1 MB as the render's folder), two strips at once are refused
// before anything starts; one strip at a time renders.
TEST_F(FarmTest, TheRoomOfThisMachineIsCountedForTheStripsThatRunAtOnce) {
  if (geteuid() != 0) GTEST_SKIP() << "only root may mount the small file system";
  if (std::thread::hardware_concurrency() < 2) GTEST_SKIP() << "one processor renders one strip at a time";
  const fs::path small = dir / "small";
  fs::create_directories(small);
  ASSERT_EQ(::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=1m"), 0) << std::strerror(errno);
  const std::unique_ptr<const char, void (*)(const char*)> unmount(small.c_str(),
                                                                   [](const char* path) { ::umount(path); });
  setenv("TMPDIR", small.c_str(), 1);
  // The 16-bit image of 400 x 300 pixels is 720 KB.
  const std::vector<std::string> shape = {"+W400", "+H300", "-V"};
  const Result two = testing_support::RunProgram(Line({"--farm=local", "--strips=2"}, "farm.tga", shape), dir, false);
  EXPECT_EQ(two.status, 2) << two.out;
  EXPECT_NE(two.out.find("cannot render: an image of 400 x 300 pixels needs "), std::string::npos) << two.out;
  EXPECT_NE(two.out.find("(the 16-bit image "), std::string::npos) << two.out;
  EXPECT_NE(two.out.find("nothing was started."), std::string::npos) << two.out;
  const Result one = testing_support::RunProgram(Line({"--farm=local", "--strips=1"}, "farm.tga", shape), dir, false);
  EXPECT_EQ(one.status, 0) << one.out;
  setenv("TMPDIR", (dir / "tmp").c_str(), 1);
}

TEST_F(FarmTest, AProgramThatCannotBeStartedIsNamedWithItsReason) {
  struct Case {
    std::vector<std::string> farm;
    std::vector<std::string> onPath;  // more programs of the PATH, which holds tar only before the first
    std::string says;
    int status;
  };
  const std::string path = getenv("PATH");
  setenv("LUMARI_POVRAY", "/usr/bin/povray", 1);
  fs::create_directories(dir / "bin");
  fs::create_symlink("/usr/bin/tar", dir / "bin" / "tar");
  setenv("PATH", (dir / "bin").c_str(), 1);
  for (const Case& c : std::vector<Case>{
           {{"--farm=slurm", "--strips=2"}, {}, "sbatch could not be started (No such file or directory)", 127},
           {{"--farm=ssh", "--strips=2", HostsFile({"root@127.0.0.1"})},
            {},
            "strace could not be started (No such file or directory); it finds the files the scene reads",
            127},
           {{"--farm=ssh", "--strips=2", HostsFile({"root@127.0.0.1"})},
            {"strace", "sha256sum"},
            "host root@127.0.0.1 (line 1): ssh could not be started (No such file or directory)",
            1},
       }) {
    for (const std::string& program : c.onPath) fs::create_symlink("/usr/bin/" + program, dir / "bin" / program);
    const Result r = Run(c.farm, "farm.tga");
    EXPECT_EQ(r.status, c.status) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find(" see "), std::string::npos) << r.out;
  }
  setenv("PATH", path.c_str(), 1);
  unsetenv("LUMARI_POVRAY");
}

TEST_F(FarmTest, OneRenderOfAnImageAtATimeAloneAndOnThisMachine) {
  ExpectOneRenderOfAnImageAtATime({});
  ExpectOneRenderOfAnImageAtATime({"--farm=local", "--strips=2"});
}

TEST_F(FarmTest, NothingOutlivesASigkilledRunnerOnThisMachine) {
  ExpectNothingOutlivesSigkill({"--farm=local"}, [] { return true; });
}

// An output that is a link is written through, alone and in strips: the link stays, and the file
// it leads to gets the image.
TEST_F(FarmTest, AnOutputThatIsALinkIsWrittenThrough) {
  const auto whole = Whole("+FT");
  for (const std::vector<std::string>& farm : {std::vector<std::string>{}, std::vector<std::string>{"--farm=local"}}) {
    fs::create_directories(dir / "images");
    std::ofstream(dir / "images" / "real.tga") << "an older image";
    std::error_code ec;
    fs::remove(dir / "link.tga", ec);
    fs::create_symlink("images/real.tga", dir / "link.tga");
    const Result r = Run(farm, "link.tga", {"+FT"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_TRUE(fs::is_symlink(dir / "link.tga"));
    EXPECT_EQ(testing_support::ReadBytes(dir / "images" / "real.tga"), whole);
  }
}

// A strip that fails is tried once more; failing again, it is named, and nothing is written.
TEST_F(FarmTest, AStripThatFailsTwiceIsNamedAndNoImageIsWritten) {
  const fs::path wrapper = dir / "flaky-povray";
  std::ofstream(wrapper) << "#!/bin/sh\ncase \"$*\" in *+SR37*) echo try >> " << (dir / "tries").string()
                         << "; echo 'broken strip' >&2; exit 3 ;; esac\nexec povray \"$@\"\n";
  fs::permissions(wrapper, fs::perms::owner_all);
  setenv("LUMARI_POVRAY", wrapper.c_str(), 1);
  const Result r = Run({"--farm=local", "--strips=3"}, "farm.tga");
  unsetenv("LUMARI_POVRAY");
  EXPECT_EQ(r.status, 3) << r.out;
  EXPECT_NE(r.out.find("strip 2 (rows 37 to 68) failed twice, last on this machine (exit status 3): broken strip"),
            std::string::npos)
      << r.out;
  EXPECT_EQ(testing_support::ReadText(dir / "tries"), "try\ntry\n");
  EXPECT_FALSE(fs::exists(dir / "farm.tga"));
}

// Ctrl+C ends every strip's POV-Ray; the strips that were done are kept, and +C renders only
// the others. A stop before any strip is done says that nothing was kept.
TEST_F(FarmTest, CancelKeepsTheStripsDoneAndContinueRendersOnlyTheOthers) {
  const std::vector<std::string>& big = kLong;
  const std::vector<std::string> line = Line({"--farm=local", "--strips=4"}, "farm.tga", big);
  {
    testing_support::PtyProgram render(line, dir);
    ASSERT_TRUE(render.WaitFor("4 strips.")) << render.output();
    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(), 130) << render.output();
    EXPECT_NE(render.output().find("No strip was finished, so nothing was kept"), std::string::npos) << render.output();
  }
  {
    testing_support::PtyProgram render(line, dir);
    // The sky's strip first: stopped with some strips done, and some not.
    ASSERT_TRUE(render.WaitUntil([](const std::string& out) {
      return out.find("1 of 4 strips done") != std::string::npos || out.find("2 of 4 strips done") != std::string::npos;
    })) << render.output();
    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(), 130) << render.output();
    EXPECT_NE(render.output().find("of 4 strips are done and kept"), std::string::npos) << render.output();
  }
  EXPECT_FALSE(fs::exists(dir / "farm.tga"));
  // The continue names no count: it takes up the stopped render's.
  const Result continued = testing_support::RunProgram(Line({"--farm=local"}, "farm.tga", big, {"+C"}), dir, false);
  ASSERT_EQ(continued.status, 0) << continued.out;
  EXPECT_NE(continued.out.find("4 strips, "), std::string::npos) << "some strips were done already\n" << continued.out;
  EXPECT_EQ(continued.out.find("there is no stopped render"), std::string::npos) << continued.out;

  ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", big), dir, false).status, 0);
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm.tga"), testing_support::ReadBytes(dir / "whole.tga"));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
  EXPECT_TRUE(NothingRuns()) << Running();
}

// A scene that writes a marker file when EVIL is declared: a path that became options would
// declare it.
void WriteMarkerScene(const fs::path& dir) {
  std::ofstream(dir / "marker.pov") << "#version 3.7;\n#ifdef (EVIL)\n#fopen Marker \""
                                    << (dir / "EVIL-declared").string() << "\" write\n#fclose Marker\n#end\n"
                                    << "camera { location <0, 1, -3> look_at 0 }\nlight_source { <2, 4, -3> rgb 1 }\n"
                                    << "sphere { 0, 1 pigment { rgb <1, 0.5, 0> } }\n";
}

// Output folders whose names hold every byte a name may hold: quotes, blanks, option words, line
// ends, shell words. Each engine takes them as data, so the image is the one render's.
TEST_F(FarmTest, NoByteOfAPathBecomesAnOptionOrAShellWord) {
  WriteMarkerScene(dir);
  const std::vector<std::string> shape = {"+W64", "+H70", "+A0.05", "+R3", "-V"};
  ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape, {}, "marker.pov"), dir, false).status, 0);
  const auto whole = testing_support::ReadBytes(dir / "whole.tga");
  std::vector<std::string> names = {"q\" Declare=EVIL=1 Output_File_Name=\"",
                                    "a b",
                                    "$(touch EVIL-declared)",
                                    "' ; touch EVIL-declared '",
                                    "+DEVIL",
                                    "x\ny",
                                    "%a %% \\",
                                    "-"};
  std::mt19937 random(20260101);
  for (int i = 0; i < 2; ++i) {
    std::string name;
    for (int k = 0; k < 12; ++k) {
      char c = static_cast<char>(std::uniform_int_distribution<int>(1, 255)(random));
      name += c == '/' ? '_' : c;
    }
    names.push_back(name);
  }
  for (const std::string& name : names) {
    // The output in such a folder, and then the scene too, which POV-Ray must read: one render
    // and the farm render it alike.
    const fs::path output = dir / name / "tmp" / "o.tga";
    fs::create_directories(output.parent_path());
    fs::copy_file(dir / "marker.pov", dir / name / "marker.pov", fs::copy_options::overwrite_existing);
    for (const fs::path& scene : {fs::path("marker.pov"), fs::path(name) / "marker.pov"}) {
      const Result single = testing_support::RunProgram(Line({}, output, shape, {}, scene), dir, false);
      EXPECT_EQ(single.status, 0) << single.out;
      std::error_code ec;
      fs::remove(output, ec);
      const Result r =
          testing_support::RunProgram(Line({"--farm=local", "--strips=2"}, output, shape, {}, scene), dir, false);
      EXPECT_EQ(r.status, single.status) << r.out << single.out;
      if (single.status == 0) {
        EXPECT_EQ(testing_support::ReadBytes(output), whole) << name;
      }
      EXPECT_FALSE(fs::exists(dir / "EVIL-declared")) << name;
    }
  }
}

// An sshd of the test's own, whose sessions keep what they make in the test's folder and carry
// its mark.
class FarmOverSshTest : public FarmTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "the test's sshd logs in as root, and only root may start it";
    FarmTest::SetUp();
    // The hosts find the programs of `hostBin` first, where a test may put stand-ins.
    fs::create_directories(hostBin);
    sshd = std::make_unique<testing_support::TestSshd>(
        dir / "ssh",
        std::vector<std::string>{"TMPDIR=" + remoteTmp.string(), "XDG_CACHE_HOME=" + (dir / "host-cache").string(),
                                 std::string(kMarkName) + "=" + mark,
                                 "PATH=" + hostBin.string() + ":/usr/local/bin:/usr/bin:/bin"},
        kMarkName);
  }
  void TearDown() override {
    sshd.reset();
    FarmTest::TearDown();
  }
  // Nothing left on the hosts: no folder, no process.
  void ExpectHostsClean() const {
    EXPECT_TRUE(NothingRuns()) << Running();
    EXPECT_TRUE(testing_support::Await([&] { return fs::is_empty(remoteTmp); }, 5s))
        << "left on a host: " << fs::directory_iterator(remoteTmp)->path();
  }
  // A povray on the hosts that writes down, before it renders, every file of the host's copy
  // (but the runner's own strip files) into `listing`.
  void ListHostsFolder(const fs::path& listing) const {
    std::ofstream(hostBin / "povray") << "#!/bin/sh\n(cd .. && find . -type f ! -name 'strip-*' | sort) > "
                                      << listing.string() << "\nexec /usr/bin/povray \"$@\"\n";
    fs::permissions(hostBin / "povray", fs::perms::owner_all);
  }
  fs::path hostBin = dir / "host-bin";
  std::unique_ptr<testing_support::TestSshd> sshd;
};

// A scene saved among the user's other files (a key, documents, a big file it does not use): the
// host gets the scene and what POV-Ray reads while it parses it, from the scene's folder and the
// library paths, and nothing else; the runner says how much it sends.
TEST_F(FarmOverSshTest, OnlyWhatTheSceneReadsReachesTheHost) {
  const fs::path home = dir / "home";
  fs::create_directories(home / ".ssh");
  std::ofstream(home / ".ssh" / "id_ed25519") << "a secret key";
  fs::create_directories(home / "Documents");
  std::ofstream(home / "Documents" / "letter.txt") << "private";
  std::ofstream(home / "unused.bin").close();
  fs::resize_file(home / "unused.bin", 50 << 20);
  fs::create_directories(home / "inc");
  std::ofstream(home / "inc" / "colour.inc") << "#declare Tint = rgb <1, 0.8, 0.6>;\n";
  std::ofstream(home / "inc" / "unused.inc") << "#declare Unused = 1;\n";
  fs::copy_file("/usr/share/povray-3.7/icons/file_pov_crystal_32.png", home / "map.png");
  fs::copy_file("/usr/share/fonts/truetype/povray/timrom.ttf", home / "timrom.ttf");
  std::ofstream(home / "scene.pov")
      << "#version 3.7;\n#include \"inc/colour.inc\"\n#include \"colors.inc\"\n"
      << "camera { location <0, 1, -4> look_at 0 }\nlight_source { <2, 4, -3> rgb 1 }\n"
      << "sphere { 0, 1 pigment { image_map { png \"map.png\" } } }\n"
      << "text { ttf \"timrom.ttf\" \"L\" 0.2, 0 pigment { Tint } translate <-1.5, 0, -1> }\n";
  // A scene in a library path's folder, with one more library path.
  fs::create_directories(dir / "lib");
  fs::create_directories(dir / "more");
  std::ofstream(dir / "lib" / "a.inc") << "#declare A = rgb <0.2, 0.4, 1>;\n";
  std::ofstream(dir / "lib" / "unused.inc") << "#declare U = 1;\n";
  std::ofstream(dir / "more" / "b.inc") << "#declare B = 0.8;\n";
  std::ofstream(dir / "more" / "other.inc") << "#declare O = 1;\n";
  std::ofstream(dir / "lib" / "inlib.pov")
      << "#version 3.7;\n#include \"a.inc\"\n#include \"b.inc\"\n"
      << "camera { location <0, 1, -4> look_at 0 }\nlight_source { <2, 4, -3> rgb 1 }\n"
      << "sphere { 0, B pigment { A } }\n";
  const std::string hosts = HostsFile({sshd->Login("127.0.0.1")});
  const fs::path listing = dir / "listing";
  ListHostsFolder(listing);
  struct Case {
    fs::path scene;
    std::vector<std::string> more;
    std::string reached, says;
  };
  const std::string lib = "+L" + (dir / "lib").string(), more = "+L" + (dir / "more").string();
  for (const Case& c : std::vector<Case>{
           {home / "scene.pov",
            {},
            "./args\n./folder\n./job.sh\n./scene/inc/colour.inc\n./scene/map.png\n./scene/scene.pov\n"
            "./scene/timrom.ttf\n",
            "the hosts get what the scene reads: 4 files, "},
           {dir / "lib" / "inlib.pov",
            {lib, more},
            "./args\n./folder\n./job.sh\n./lib1/b.inc\n./scene/a.inc\n./scene/inlib.pov\n",
            "the hosts get what the scene reads: 3 files, 1 KB (scene/inlib.pov, scene/a.inc, lib1/b.inc)."},
       }) {
    std::vector<std::string> shape = {"+W64", "+H64", "+A0.05", "+R3", "-V"};
    shape.insert(shape.end(), c.more.begin(), c.more.end());
    ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape, {}, c.scene), dir, false).status, 0);
    const Result r = testing_support::RunProgram(
        Line({"--farm=ssh", "--strips=2", hosts}, "farm.tga", shape, {}, c.scene), dir, false);
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(testing_support::ReadBytes(dir / "farm.tga"), testing_support::ReadBytes(dir / "whole.tga"));
    EXPECT_EQ(testing_support::ReadText(listing), c.reached) << r.out;
    ExpectHostsClean();
  }
}

// Two hosts (127.0.0.1 and localhost), one strip at a time each, five strips: each host takes
// the next as it frees up, over one login a render.
TEST_F(FarmOverSshTest, StripsHandedOutAsHostsFreeUpGiveTheBytesOfOneRenderOverOneLoginAHost) {
  const std::string hosts = HostsFile({"1/" + sshd->Login("127.0.0.1"), "1/" + sshd->Login("localhost")});
  for (const std::string format : {"+FT", "+FD"}) {
    const auto whole = Whole(format);
    const long before = sshd->Logins();
    const Result r = Run({"--farm=ssh", "--strips=5", hosts}, "farm", {format});
    ASSERT_EQ(r.status, 0) << r.out << testing_support::ReadText(sshd->log());
    EXPECT_EQ(testing_support::ReadBytes(dir / "farm"), whole) << format;
    EXPECT_EQ(sshd->Logins() - before, 2) << "one login a host\n" << testing_support::ReadText(sshd->log());
    ExpectHostsClean();
  }
}

// A host that cannot be used ends the render at once with its name and what to do; a host that
// can takes its strips when there is one.
TEST_F(FarmOverSshTest, AHostThatCannotBeUsedIsNamedAndNothingIsLeftRunning) {
  const fs::path known = dir / "known_hosts";
  std::ofstream{known};
  const std::string port = std::to_string(sshd->port());
  const std::string key = (sshd->folder() / "userkey").string();
  const std::string other = (sshd->folder() / "otherkey").string();
  const std::string noKnown = "-o UserKnownHostsFile=/dev/null root@127.0.0.1";
  const fs::path config = dir / "ssh_config";
  std::ofstream(config) << "StrictHostKeyChecking no\nUserKnownHostsFile /dev/null\nIdentitiesOnly yes\n";
  struct Case {
    std::string line, says;
  };
  for (const Case& c : std::vector<Case>{
           {"ssh -p " + port + " -i " + key + " -o UserKnownHostsFile=" + known.string() + " root@127.0.0.1",
            "host root@127.0.0.1 (line 1): its key is not known here (not in known_hosts), and a render asks no "
            "questions. Check the key and trust it once by logging in from a terminal: ssh -p " +
                port + " -i " + key + " -o UserKnownHostsFile=" + known.string() + " -l root 127.0.0.1 true"},
           // The advice to give the host a key logs in as the line does: its port, options and key.
           {"ssh -p " + port + " -i " + other + " -o IdentitiesOnly=yes -o StrictHostKeyChecking=no " + noKnown,
            "host root@127.0.0.1 (line 1): it refused the login (root@127.0.0.1: Permission denied (publickey"},
           {"ssh -p " + port + " -i " + other + " -o IdentitiesOnly=yes -o StrictHostKeyChecking=no " + noKnown,
            "a render asks for no password: give it your key (ssh-copy-id -p " + port + " -i " + other +
                " -o IdentitiesOnly=yes -o StrictHostKeyChecking=no " + noKnown + ")"},
           {"ssh -F " + config.string() + " -l root -i" + other + " 127.0.0.1:" + port,
            "give it your key (ssh-copy-id -F " + config.string() + " -o User=root -i " + other + " -p " + port +
                " 127.0.0.1)"},
           {"ssh -p " + std::to_string(testing_support::FreePort()) + " root@127.0.0.1",
            "host root@127.0.0.1 (line 1): it cannot be reached (ssh: connect to host 127.0.0.1 port"},
       }) {
    testing_support::PtyProgram render(Line({"--farm=ssh", "--strips=2", HostsFile({c.line})}, "farm.tga", kShape),
                                       dir);
    ASSERT_TRUE(render.WaitUntil([](const std::string& out) { return out.find("No image") != std::string::npos; }, 30s))
        << render.output();
    EXPECT_EQ(render.Wait(), 1) << render.output();
    EXPECT_NE(render.output().find(c.says), std::string::npos) << render.output();
    EXPECT_EQ(render.output().find("Are you sure"), std::string::npos) << "ssh asked\n" << render.output();
    ExpectHostsClean();
  }
  // With one good host the image is made, and the other is named.
  const auto whole = Whole("+FT");
  const Result r = Run({"--farm=ssh", "--strips=3",
                        HostsFile({sshd->Login("127.0.0.1"),
                                   "ssh -p " + std::to_string(testing_support::FreePort()) + " root@localhost"})},
                       "farm", {"+FT"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm"), whole);
  EXPECT_NE(r.out.find("strips went to the other hosts, since host root@localhost (line 2): it cannot be reached"),
            std::string::npos)
      << r.out;
  ExpectHostsClean();
}

// A host keeps what it was sent by its SHA-256: the second render of a scene with an unchanged
// 20 MB image map sends under 1% of the first's bytes, and a changed map is sent again.
TEST_F(FarmOverSshTest, WhatAHostHoldsIsNotSentAgain) {
  const fs::path counted = dir / "sent";
  const fs::path counting = dir / "counting-ssh";
  std::ofstream(counting) << "#!/bin/sh\ncase \"$*\" in *\"tar -xf\"*) tee -a " << counted.string()
                          << " | exec ssh \"$@\" ;; *) exec ssh \"$@\" ;; esac\n";
  fs::permissions(counting, fs::perms::owner_all);
  std::string login = sshd->Login("127.0.0.1");
  login.replace(0, 3, counting.string());
  const std::string hosts = HostsFile({login});
  const auto writeMap = [&](unsigned seed) {
    std::ofstream map(dir / "map.ppm", std::ios::binary);
    map << "P6\n2600 2600\n255\n";
    std::mt19937 random(seed);
    std::string row(2600 * 3, '\0');
    for (int y = 0; y < 2600; ++y) {
      for (char& c : row) c = static_cast<char>(random());
      map << row;
    }
  };
  std::ofstream(dir / "mapped.pov") << "#version 3.7;\ncamera { location <0, 0, -3> look_at 0 }\n"
                                    << "light_source { <2, 4, -3> rgb 1 }\n"
                                    << "plane { z, 0 pigment { image_map { ppm \"map.ppm\" } translate -0.5 } }\n";
  const std::vector<std::string> shape = {"+W64", "+H64", "-V"};
  std::vector<std::uintmax_t> sent;
  for (const unsigned seed : {1u, 1u, 2u}) {
    writeMap(seed);
    std::error_code ec;
    fs::remove(counted, ec);
    const Result r = testing_support::RunProgram(
        Line({"--farm=ssh", "--strips=2", hosts}, "farm.tga", shape, {}, "mapped.pov"), dir, false);
    ASSERT_EQ(r.status, 0) << r.out;
    sent.push_back(fs::file_size(counted));
    ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape, {}, "mapped.pov"), dir, false).status, 0);
    EXPECT_EQ(testing_support::ReadBytes(dir / "farm.tga"), testing_support::ReadBytes(dir / "whole.tga"));
    ExpectHostsClean();
  }
  EXPECT_GT(sent[0], 20'000'000u);
  EXPECT_LT(sent[1] * 100, sent[0]) << sent[1] << " bytes the second time";
  EXPECT_GT(sent[2], 20'000'000u) << "a changed map is sent again";
  std::printf("sent %ju, then %ju bytes, then %ju with a changed map\n", sent[0], sent[1], sent[2]);
}

// A host whose disk is full cannot unpack the scene's files: its copy is removed there at once,
// and the message names the host, the folder and what tar said.
TEST_F(FarmOverSshTest, ACopyThatCannotBeUnpackedIsRemovedAndNamed) {
  std::ofstream(hostBin / "tar") << "#!/bin/sh\ncase \"$1\" in -xf) cat > /dev/null; echo 'tar: scene/ball.pov: Cannot "
                                    "write: No space left on device' >&2; exit 2 ;; esac\nexec /bin/tar \"$@\"\n";
  fs::permissions(hostBin / "tar", fs::perms::owner_all);
  const Result r = Run({"--farm=ssh", "--strips=2", HostsFile({sshd->Login("127.0.0.1")})}, "farm.tga");
  EXPECT_EQ(r.status, 1) << r.out;
  const std::string says = "host root@127.0.0.1 (line 1): the scene's files could not be unpacked there into " +
                           remoteTmp.string() + "/povrun-";
  const auto at = r.out.find(says);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string why =
      " (tar: scene/ball.pov: Cannot write: No space left on device); what was unpacked was removed.";
  EXPECT_EQ(r.out.substr(at + says.size() + 6, why.size()), why) << r.out;
  ExpectHostsClean();
}

// A host whose povray answers with something else than the strip asked for: never "done", and the
// host is named with what came instead.
TEST_F(FarmOverSshTest, AHostsAnswerIsCheckedBeforeItIsUsed) {
  struct Case {
    std::string povray, says;
  };
  const std::string real = "/usr/bin/povray \"$@\"";
  for (const Case& c : std::vector<Case>{
           {"printf 'P6\\n320 240\\n65535\\n'; head -c 460800 /dev/zero",
            "it sent an image of 320 x 240 pixels, not 100 x 90"},
           {real + " | head -c 1000", "its image ends after 1000 of its "},
           {real + "; echo trailing words", "it sent 15 bytes after the image"},
           {"echo 'Welcome to the render host!'; exec " + real,
            "it sent \"Welcome to the render host! \" before the image: a greeting of its shell's start-up files"},
           {"echo 'no image at all'", "it sent 16 bytes that are not a 16-bit image (\"no image at all \")"},
       }) {
    std::ofstream(hostBin / "povray") << "#!/bin/sh\n" << c.povray << "\n";
    fs::permissions(hostBin / "povray", fs::perms::owner_all);
    const Result r = Run({"--farm=ssh", "--strips=2", HostsFile({sshd->Login("127.0.0.1")})}, "farm.tga");
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_NE(r.out.find("host root@127.0.0.1 (line 1): its answer for strip "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("done;"), std::string::npos) << r.out;
    EXPECT_FALSE(fs::exists(dir / "farm.tga"));
    ExpectHostsClean();
  }
}

// A host without the room for its strips, by its own disk, is refused before a strip starts
// there, in the words of one render's refusal.
TEST_F(FarmOverSshTest, AHostWithoutRoomIsNamedBeforeAStripStarts) {
  std::ofstream(hostBin / "df") << "#!/bin/sh\necho 'Filesystem 1024-blocks Used Available Capacity Mounted on'\n"
                                   "echo 'tiny 100 99 1 99% /'\necho 'tiny 100 99 1 99% /'\n";
  fs::permissions(hostBin / "df", fs::perms::owner_all);
  const Result r = Run({"--farm=ssh", "--strips=2", HostsFile({"1/" + sshd->Login("127.0.0.1")})}, "farm.tga");
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_NE(r.out.find("host root@127.0.0.1 (line 1): an image of 100 x 90 pixels needs "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("(POV-Ray's buffer 176 KB, the 16-bit image 53 KB), and only 1 KB are free"), std::string::npos)
      << r.out;
  EXPECT_EQ(r.out.find("1 of 2 strips"), std::string::npos) << r.out;
  ExpectHostsClean();
}

// A continue over ssh: a strip whose file cannot be written here names the strips' folder and
// why; the kept strips are taken up only when the scene reads the same files: what changed is
// named, the kept strips go, and every strip is rendered again.
TEST_F(FarmOverSshTest, AContinueNamesAStripsFileItCannotWriteAndRendersAgainWhenTheScenesFilesChanged) {
  const std::vector<std::string> farm = {"--farm=ssh", "--strips=4", HostsFile({"1/" + sshd->Login("127.0.0.1")})};
  {
    testing_support::PtyProgram render(Line(farm, "farm.tga", kLong), dir);
    ASSERT_TRUE(render.WaitFor("1 of 4 strips done")) << render.output();
    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(), 130) << render.output();
    ASSERT_NE(render.output().find("of 4 strips are done and kept"), std::string::npos) << render.output();
  }
  const fs::path strips = fs::directory_iterator(dir / "cache" / "lumari" / "continue")->path();
  for (int k = 0; k < 4; ++k)
    if (!fs::exists(strips / ("strip-" + std::to_string(k) + ".ppm")))
      fs::create_directories(strips / ("strip-" + std::to_string(k) + ".ppm.part") / "in-the-way");
  const Result blocked = testing_support::RunProgram(Line(farm, "farm.tga", kLong, {"+C"}), dir, false);
  EXPECT_NE(blocked.status, 0) << blocked.out;
  EXPECT_NE(blocked.out.find("the strip's files cannot be written in " + strips.string() + " (Is a directory)"),
            std::string::npos)
      << blocked.out;
  for (int k = 0; k < 4; ++k) fs::remove_all(strips / ("strip-" + std::to_string(k) + ".ppm.part"));

  std::ofstream(dir / "colours.inc.pov", std::ios::app) << "// changed\n";
  const Result continued = testing_support::RunProgram(Line(farm, "farm.tga", kLong, {"+C"}), dir, false);
  ASSERT_EQ(continued.status, 0) << continued.out;
  EXPECT_NE(continued.out.find("strips kept of an earlier render of this image were removed (the files the scene "
                               "reads differ from those they were rendered from: scene/colours.inc.pov changed), "
                               "and every strip is rendered again."),
            std::string::npos)
      << continued.out;
  EXPECT_NE(continued.out.find("povrun: 4 strips.\n"), std::string::npos) << continued.out;
  ExpectHostsClean();
}

TEST_F(FarmOverSshTest, OneRenderOfAnImageAtATime) {
  ExpectOneRenderOfAnImageAtATime({"--farm=ssh", "--strips=2", HostsFile({sshd->Login("127.0.0.1")})});
}

// A strip that fails on a host named with ssh options says which host, which rows and what
// POV-Ray said last.
TEST_F(FarmOverSshTest, AStripThatFailsNamesItsRowsItsHostAndPovRaysLastLine) {
  std::ofstream(dir / "broken.pov") << "#version 3.7;\nsphere { 0, 1 pigment { rgb <1, 0, 0> }\n";
  const Result r = testing_support::RunProgram(
      Line({"--farm=ssh", "--strips=2", HostsFile({"2/" + sshd->Login("127.0.0.1", "-o ServerAliveInterval=9")})},
           "farm.tga", kShape, {}, "broken.pov"),
      dir, false);
  EXPECT_NE(r.status, 0);
  EXPECT_NE(r.out.find("strip 1 (rows 5 to 36) failed twice, last on host root@127.0.0.1 (line 1) (exit status"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("Parse Error"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(dir / "farm.tga"));
  ExpectHostsClean();
}

// A key (with +X) and Ctrl+C stop a render over ssh within seconds, as they stop one render:
// every POV-Ray on the hosts, every ssh and master connection ends, the hosts' copies go.
TEST_F(FarmOverSshTest, AKeyOrCtrlCStopsTheHostsWithinSeconds) {
  const std::string hosts = HostsFile({"1/" + sshd->Login("127.0.0.1"), "1/" + sshd->Login("localhost")});
  struct Case {
    bool key;
    std::string says;
    int status;
  };
  for (const Case& c : {Case{true, "the render was stopped by a key", 2},
                        Case{false, "the render was stopped by Ctrl+C (SIGINT)", 130}}) {
    testing_support::PtyProgram render(Line({"--farm=ssh", "--strips=2", hosts}, "big.tga", kLong, {"+X"}), dir);
    ASSERT_TRUE(render.WaitFor("% of the rows (")) << "row progress\n" << render.output();
    ASSERT_TRUE(PovrayRuns()) << render.output();
    const auto asked = std::chrono::steady_clock::now();
    if (c.key)
      render.Type("x");
    else
      render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(), c.status) << render.output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 15s);
    EXPECT_NE(render.output().find(c.says), std::string::npos) << render.output();
    ExpectHostsClean();
  }
}

// SIGTERM at moments spread over a render over ssh whose strips are counted by two small
// renders: while the scene's files are found and sent, while sampling, as the hosts start, while
// the strips render, as the image is put together. Each ends within 12 s, and nothing of it is
// left running or lying here or on the host.
TEST_F(FarmOverSshTest, SigtermAtAnyMomentEndsEverythingWithinSeconds) {
  const std::string hosts = HostsFile({"1/" + sshd->Login("127.0.0.1"), "1/" + sshd->Login("localhost")});
  const std::vector<std::string> shape = {"+W480", "+H360", "+A0.05", "+R3", "-V"};
  // The moment: a line the runner says, then a random wait within a second.
  const std::vector<std::string> after = {"=== ", "the hosts get what", "strips for", "% of the rows", "strips done"};
  std::mt19937 random(20261213);
  std::set<int> statuses;
  for (int i = 0; i < 20; ++i) {
    const std::string& said = after[static_cast<std::size_t>(i) % after.size()];
    const int wait = std::uniform_int_distribution<int>(0, 1000)(random);
    testing_support::PtyProgram render(Line({"--farm=ssh", hosts}, "farm.tga", shape), dir);
    render.WaitFor(said);
    std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    const auto asked = std::chrono::steady_clock::now();
    render.Signal(SIGTERM);
    const int status = render.Wait();
    statuses.insert(status);
    EXPECT_TRUE(status == 143 || status == 0) << render.output();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 12s) << said << " + " << wait << " ms\n" << render.output();
    ExpectHostsClean();
    EXPECT_EQ(ShortFoldersOf({render.pid()}), std::set<std::string>{}) << render.output();
    EXPECT_TRUE(fs::is_empty(dir / "tmp")) << render.output();
    std::error_code ec;
    fs::remove(dir / "farm.tga", ec);
  }
  EXPECT_TRUE(statuses.contains(143));
}

// A runner killed outright over ssh: its hosts' folders go with its connections, and the next
// start removes its own short folder here.
TEST_F(FarmOverSshTest, NothingOutlivesASigkilledRunner) {
  const std::string hosts = HostsFile({"1/" + sshd->Login("127.0.0.1"), "1/" + sshd->Login("localhost")});
  ExpectNothingOutlivesSigkill({"--farm=ssh", hosts}, [&] { return fs::is_empty(remoteTmp); });
  EXPECT_EQ(ShortFoldersOf(killedRunners), std::set<std::string>{});
}

// Slurm jobs, one a strip, on a one-node cluster on loopback, the strips beside the output.
class FarmOnSlurmTest : public FarmTest {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "munged, slurmctld and slurmd of the test's own run as root";
    FarmTest::SetUp();
    cluster = std::make_unique<testing_support::TestSlurm>(LUMARI_SLURM_CLUSTER, kMarkName);
    ASSERT_TRUE(cluster->started());
  }
  void TearDown() override {
    // What Slurm could not stop on a node whose slurmd died is the test's own: it goes too.
    for (int i = 0; i < 50 && !StillRunning().empty(); ++i) {
      for (const auto& entry : fs::directory_iterator("/proc"))
        if (const std::string n = entry.path().filename().string();
            n.find_first_not_of("0123456789") == std::string::npos)
          if (testing_support::ReadProcFile(entry.path() / "environ")
                  .value_or("")
                  .find(std::string(kMarkName) + "=" + mark + '\0') != std::string::npos)
            kill(std::stoi(n), SIGKILL);
      usleep(20000);
    }
    cluster.reset();
    FarmTest::TearDown();
  }
  std::string Queue(std::vector<std::string> more = {}) {
    std::vector<std::string> args = {"/usr/bin/squeue", "-h"};
    args.insert(args.end(), more.begin(), more.end());
    return testing_support::RunProgram(args, dir, false).out;
  }
  // Kills the node's slurmd, as a node dies; false when it could not be found.
  bool KillSlurmd() const {
    pid_t slurmd = 0;
    std::ifstream(cluster->PidFile("slurmd")) >> slurmd;
    return slurmd > 0 && ::kill(slurmd, SIGKILL) == 0;
  }
  std::unique_ptr<testing_support::TestSlurm> cluster;
};

TEST_F(FarmOnSlurmTest, JobsGiveTheBytesOfOneRenderAndTouchNothingOfTheUsers) {
  const auto whole = Whole("+FD");
  const Result r = Run({"--farm=slurm", "--strips=3", "--partition=render"}, "farm", {"+FD"});
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm"), whole);
  EXPECT_FALSE(fs::exists(dir / "farm.strips")) << "the strips go once the image is whole";

  // A folder of that name that the runner did not make is the user's: left as it is, with or
  // without +C, and so is a link of that name.
  fs::create_directories(dir / "mine.strips");
  std::ofstream(dir / "mine.strips" / "strip-0.ppm") << "the user's";
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "strip-0.ppm") << "the user's too";
  fs::create_directory_symlink(dir / "elsewhere", dir / "linked.strips");
  for (const std::string output : {"mine", "linked"})
    for (const std::vector<std::string>& more : {std::vector<std::string>{}, std::vector<std::string>{"+C"}}) {
      const Result refused = Run({"--farm=slurm", "--strips=2"}, output, more);
      EXPECT_EQ(refused.status, 2) << refused.out;
      EXPECT_NE(refused.out.find(output + ".strips already exists and was not made by povrun"), std::string::npos)
          << refused.out;
    }
  EXPECT_EQ(testing_support::ReadText(dir / "mine.strips" / "strip-0.ppm"), "the user's");
  EXPECT_EQ(testing_support::ReadText(dir / "elsewhere" / "strip-0.ppm"), "the user's too");

  // An output path that would be options, were it written into POV-Ray's line.
  WriteMarkerScene(dir);
  const std::vector<std::string> shape = {"+W64", "+H70", "+A0.05", "+R3", "-V"};
  ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape, {}, "marker.pov"), dir, false).status, 0);
  const fs::path evil = dir / "q\" Declare=EVIL=1 Output_File_Name=\"" / "tmp" / "x" / "o.tga";
  fs::create_directories(evil.parent_path());
  const Result quoted =
      testing_support::RunProgram(Line({"--farm=slurm", "--strips=2"}, evil, shape, {}, "marker.pov"), dir, false);
  EXPECT_EQ(quoted.status, 0) << quoted.out;
  EXPECT_EQ(testing_support::ReadBytes(evil), testing_support::ReadBytes(dir / "whole.tga"));
  EXPECT_FALSE(fs::exists(dir / "EVIL-declared"));
  EXPECT_EQ(Queue(), "");
}

TEST_F(FarmOnSlurmTest, OneRenderOfAnImageAtATime) { ExpectOneRenderOfAnImageAtATime({"--farm=slurm", "--strips=2"}); }

// slurmd dies while the strips render; Ctrl+C still ends the runner within seconds, scancel
// empties the queue, and the runner says what Slurm says of the node.
TEST_F(FarmOnSlurmTest, CtrlCEndsARenderWhoseNodeDiedWithinSeconds) {
  testing_support::PtyProgram render(Line({"--farm=slurm", "--strips=2"}, "big.tga", kLong), dir);
  ASSERT_TRUE(render.WaitFor("% of the rows (")) << render.output();
  ASSERT_TRUE(PovrayRuns()) << render.output() << Queue();
  ASSERT_TRUE(KillSlurmd());
  const auto asked = std::chrono::steady_clock::now();
  render.Signal(SIGINT);
  EXPECT_EQ(render.Wait(), 130) << render.output();
  EXPECT_LT(std::chrono::steady_clock::now() - asked, 15s);
  // Cancelled: no task waits or runs; Slurm lists them as completing until it reaches the node.
  EXPECT_EQ(Queue({"-t", "PENDING,RUNNING"}), "") << render.output();
  EXPECT_NE(render.output().find("Slurm still lists jobs of this render after scancel: job "), std::string::npos)
      << render.output();
  EXPECT_NE(render.output().find("No strip was finished, so nothing was kept"), std::string::npos) << render.output();
  EXPECT_FALSE(fs::exists(dir / "big.tga"));
}

// Output paths that Slurm would read as patterns: the image right, and nothing written anywhere
// but the output and the runner's own folders.
TEST_F(FarmOnSlurmTest, SlurmTakesAnyPath) {
  const std::vector<std::string> shape = {"+W64", "+H70", "+A0.05", "+R3", "-V"};
  ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape), dir, false).status, 0);
  const auto whole = testing_support::ReadBytes(dir / "whole.tga");
  for (const std::string name : {"%u", "%j", "%s%n", "a\\b", "%%", "%x %A \\"}) {
    const fs::path into = dir / "paths" / name;
    fs::create_directories(into);
    const Result r =
        testing_support::RunProgram(Line({"--farm=slurm", "--strips=2"}, into / "o.tga", shape), dir, false);
    EXPECT_EQ(r.status, 0) << name << "\n" << r.out;
    EXPECT_EQ(testing_support::ReadBytes(into / "o.tga"), whole) << name;
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(dir / "paths"))
      if (!entry.is_directory()) written.push_back(entry.path().lexically_relative(dir / "paths").string());
    EXPECT_EQ(written, std::vector<std::string>{name + "/o.tga"}) << name;
    fs::remove_all(dir / "paths");
  }
  EXPECT_EQ(Queue(), "");
}

// A runner killed outright stops rewriting its heartbeat: its jobs end by themselves, their
// POV-Rays too, and Slurm lists none of them; a long render with jobs still pending too.
TEST_F(FarmOnSlurmTest, NothingOutlivesASigkilledRunner) {
  ExpectNothingOutlivesSigkill({"--farm=slurm"}, [&] { return Queue().empty(); });
  {
    testing_support::PtyProgram render(Line({"--farm=slurm", "--strips=6"}, "big.tga", kLong), dir);
    ASSERT_TRUE(PovrayRuns()) << render.output() << Queue();
    render.Signal(SIGKILL);
  }
  EXPECT_TRUE(testing_support::Await([&] { return StillRunning().empty() && Queue().empty(); }, 15s))
      << Running() << Queue();
  const Result next = Run({"--farm=slurm", "--strips=2"}, "big.tga");
  EXPECT_EQ(next.status, 0) << next.out;
  EXPECT_EQ(next.out.find("were cancelled"), std::string::npos) << "nothing was left to cancel\n" << next.out;
}

// slurmd dies with strips still waiting for a slot: the runner ends by itself, within the time the
// README gives, saying what Slurm lists, and nothing of the render stays queued.
TEST_F(FarmOnSlurmTest, ARenderWhoseNodeDiedWithStripsPendingEndsByItself) {
  testing_support::PtyProgram render(Line({"--farm=slurm", "--strips=6"}, "big.tga", kLong), dir);
  ASSERT_TRUE(PovrayRuns()) << render.output() << Queue();
  ASSERT_TRUE(KillSlurmd());
  const auto killed = std::chrono::steady_clock::now();
  ASSERT_TRUE(render.WaitUntil([](const std::string& out) { return out.find("No image") != std::string::npos; }, 120s))
      << render.output() << Queue();
  EXPECT_NE(render.Wait(), 0) << render.output();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 90s);
  EXPECT_NE(render.output().find("Slurm could not run the jobs for 30 s, no node being up ("), std::string::npos)
      << render.output();
  EXPECT_EQ(Queue({"-t", "PENDING,RUNNING"}), "") << render.output();
}

// slurmd dies once the strips render; the strips' files still come, and the runner finishes the
// image from them without waiting minutes for Slurm to notice, cancelling what Slurm still lists.
TEST_F(FarmOnSlurmTest, ARenderWhoseNodeDiedFinishesFromTheStripsFiles) {
  const std::vector<std::string> shape = {"+W640", "+H480", "+A0.0", "-J", "+R3", "-V"};
  ASSERT_EQ(testing_support::RunProgram(Line({}, "whole.tga", shape), dir, false).status, 0);
  testing_support::PtyProgram render(Line({"--farm=slurm", "--strips=2"}, "farm.tga", shape), dir);
  ASSERT_TRUE(PovrayRuns()) << render.output();
  ASSERT_TRUE(KillSlurmd());
  const auto killed = std::chrono::steady_clock::now();
  EXPECT_EQ(render.Wait(), 0) << render.output();
  EXPECT_LT(std::chrono::steady_clock::now() - killed, 60s);
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm.tga"), testing_support::ReadBytes(dir / "whole.tga"));
  EXPECT_EQ(Queue({"-t", "PENDING,RUNNING"}), "") << render.output();
}

}  // namespace
