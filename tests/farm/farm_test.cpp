// SPDX-License-Identifier: GPL-3.0-or-later
// One image on many machines, through the runner with the real POV-Ray: strips on this machine,
// over GNU parallel to an sshd of the test's own on loopback, and as a Slurm job array on a
// one-node cluster of the test's own. The assembled image has the bytes of one render.
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "../support/files.h"
#include "../support/processes.h"
#include "../support/pty_program.h"
#include "../support/run_program.h"

namespace {

namespace fs = std::filesystem;
namespace testing_support = lumari::testing_support;
using testing_support::ProcessNaming;
using Result = testing_support::ProgramResult;

// A render with anti-aliasing and a partial image, whose strips must meet on POV-Ray's grid.
const std::vector<std::string> kShape = {"+W100", "+H90", "+A0.05", "+R3", "+SR5", "+ER80", "+SC10", "+EC90", "-V"};

class FarmTest : public testing::Test {
 protected:
  void SetUp() override {
    fs::copy(LUMARI_SCENES, dir);
    fs::create_directories(dir / "tmp");
    setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
    unsetenv("DISPLAY");
    unsetenv("LUMARI_POVRAY");
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  Result Run(const std::vector<std::string>& farm, const std::string& output, std::vector<std::string> more = {}) {
    std::vector<std::string> words = {LUMARI_POVRUN};
    words.insert(words.end(), farm.begin(), farm.end());
    words.push_back("+I" + (dir / "ball.pov").string());
    words.push_back("+O" + (dir / output).string());
    words.insert(words.end(), kShape.begin(), kShape.end());
    words.insert(words.end(), more.begin(), more.end());
    return testing_support::RunProgram(words, dir, false);
  }

  // The same render on one machine, for the bytes.
  std::vector<std::uint8_t> Whole(const std::string& format = "") {
    const Result r = Run({}, "whole", format.empty() ? std::vector<std::string>{} : std::vector<std::string>{format});
    EXPECT_EQ(r.status, 0) << r.out;
    return testing_support::ReadBytes(dir / "whole");
  }

  testing_support::TestFolder folder;
  fs::path dir = folder.path();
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
           {{"--farm=cloud"}, "--farm: \"cloud\" is not local, parallel or slurm"},
           {{"--farm=local", "--strips=0"}, "--strips: \"0\" is not from 1 to 4096"},
           {{"--strips=2"}, "go with --farm=local, parallel or slurm"},
           {{"--farm=parallel"}, "--farm=parallel needs --hosts=FILE"},
           {{"--farm=local", "--colour=red"}, "is not an option of the runner"},
       }) {
    const Result r = Run(c.farm, "x.tga");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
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
// the others.
TEST_F(FarmTest, CancelKeepsTheStripsDoneAndContinueRendersOnlyTheOthers) {
  const std::vector<std::string> big = {"+W1024", "+H768", "+A0.0", "-J", "+R3", "-V"};
  std::vector<std::string> line = {LUMARI_POVRUN, "--farm=local", "--strips=4", "+I" + (dir / "ball.pov").string(),
                                   "+O" + (dir / "farm.tga").string()};
  line.insert(line.end(), big.begin(), big.end());
  {
    testing_support::PtyProgram render(line, dir);
    ASSERT_TRUE(render.WaitFor("1 of 4 strips done")) << render.output();
    render.Signal(SIGINT);
    EXPECT_EQ(render.Wait(), 130) << render.output();
    EXPECT_NE(render.output().find("strips are done and kept"), std::string::npos) << render.output();
  }
  EXPECT_FALSE(fs::exists(dir / "farm.tga"));
  std::vector<std::string> again = line;
  again.push_back("+C");
  const Result continued = testing_support::RunProgram(again, dir, false);
  ASSERT_EQ(continued.status, 0) << continued.out;
  EXPECT_NE(continued.out.find("4 strips, "), std::string::npos) << "some strips were done already\n" << continued.out;

  std::vector<std::string> whole = {LUMARI_POVRUN, "+I" + (dir / "ball.pov").string(),
                                    "+O" + (dir / "whole.tga").string()};
  whole.insert(whole.end(), big.begin(), big.end());
  ASSERT_EQ(testing_support::RunProgram(whole, dir, false).status, 0);
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm.tga"), testing_support::ReadBytes(dir / "whole.tga"));
  EXPECT_TRUE(fs::is_empty(dir / "tmp"));
}

// Ctrl+C while the strips render: the runner ends with 130 and no POV-Ray of the image is left.
void CancelWhileRendering(const std::vector<std::string>& farm, const fs::path& dir) {
  std::vector<std::string> line = {LUMARI_POVRUN};
  line.insert(line.end(), farm.begin(), farm.end());
  for (const std::string& word :
       {"+I" + (dir / "ball.pov").string(), "+O" + (dir / "big.tga").string(), std::string("+W1600"),
        std::string("+H1200"), std::string("+A0.0"), std::string("-V")})
    line.push_back(word);
  testing_support::PtyProgram render(line, dir);
  const auto rendering = [] { return ProcessNaming("+FP16"); };  // POV-Ray, as only the runner starts it
  for (int i = 0; i < 200 && !rendering(); ++i) usleep(50000);
  ASSERT_TRUE(rendering()) << render.output();
  render.Signal(SIGINT);
  EXPECT_EQ(render.Wait(), 130) << render.output();
  for (int i = 0; i < 40 && rendering(); ++i) usleep(50000);
  EXPECT_FALSE(rendering()) << "a POV-Ray of the cancelled image still runs";
  EXPECT_FALSE(fs::exists(dir / "big.tga"));
}

// A free port on loopback, for a server of the test's own.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  close(fd);
  return ntohs(address.sin_port);
}

int Shell(const std::string& command, const fs::path& where) {
  return testing_support::RunProgram({"/bin/sh", "-c", command}, where, false).status;
}

// GNU parallel over ssh to this machine, as two hosts: 127.0.0.1 and localhost.
TEST_F(FarmTest, GnuParallelOverSshGivesTheBytesOfOneRenderAndCleansTheHosts) {
  if (geteuid() != 0) GTEST_SKIP() << "the test's sshd logs in as root, and only root may start it";
  const fs::path ssh = dir / "ssh";
  fs::create_directories(ssh);
  ASSERT_EQ(Shell("ssh-keygen -q -t ed25519 -N '' -f hostkey && ssh-keygen -q -t ed25519 -N '' -f userkey && "
                  "cp userkey.pub authorized_keys && mkdir -p /run/sshd",
                  ssh),
            0);
  const int port = FreePort();
  const std::string sshd =
      "/usr/sbin/sshd -D -p " + std::to_string(port) + " -o ListenAddress=127.0.0.1 -h " + (ssh / "hostkey").string() +
      " -o AuthorizedKeysFile=" + (ssh / "authorized_keys").string() +
      " -o PermitRootLogin=prohibit-password -o StrictModes=no -o PidFile=" + (ssh / "sshd.pid").string() + " -E " +
      (ssh / "sshd.log").string();
  ASSERT_EQ(Shell("(" + sshd + " &) ; for i in $(seq 50); do [ -s sshd.pid ] && exit 0; sleep 0.1; done; exit 1", ssh),
            0);
  {
    std::ofstream hosts(ssh / "hosts");
    for (const char* host : {"127.0.0.1", "localhost"})
      hosts << "1/ssh -p " << port << " -i " << (ssh / "userkey").string()
            << " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes root@" << host << "\n";
  }
  const auto whole = Whole("+FT");
  const Result r = Run({"--farm=parallel", "--strips=3", "--hosts=" + (ssh / "hosts").string()}, "farm", {"+FT"});
  CancelWhileRendering({"--farm=parallel", "--strips=2", "--hosts=" + (ssh / "hosts").string()}, dir);
  Shell("kill $(cat sshd.pid)", ssh);
  ASSERT_EQ(r.status, 0) << r.out << testing_support::ReadText(ssh / "sshd.log");
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm"), whole);
  const std::string log = testing_support::ReadText(ssh / "sshd.log");
  EXPECT_GE(std::count(log.begin(), log.end(), '\n'), 3) << log;
  EXPECT_NE(log.find("Accepted publickey for root"), std::string::npos) << log;
  char host[256] = "";
  gethostname(host, sizeof host - 1);
  // The hosts log in as root: their folders lie in root's home.
  for (const auto& entry : fs::directory_iterator(fs::path(getpwuid(0)->pw_dir) / ".parallel" / "tmp"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(std::string(host) + "-"))
        << entry.path() << " left behind";
}

// A Slurm job array on a one-node cluster on loopback, the strips beside the output.
TEST_F(FarmTest, SlurmJobArrayGivesTheBytesOfOneRender) {
  if (geteuid() != 0) GTEST_SKIP() << "munged, slurmctld and slurmd of the test's own run as root";
  const fs::path cluster = dir / "slurm";
  fs::create_directories(cluster);
  ASSERT_EQ(Shell("bash " + std::string(LUMARI_SLURM_CLUSTER) + " start " + cluster.string(), dir), 0);
  setenv("SLURM_CONF", (cluster / "slurm.conf").c_str(), 1);
  const auto whole = Whole("+FD");
  const Result r = Run({"--farm=slurm", "--strips=3", "--partition=render"}, "farm", {"+FD"});
  CancelWhileRendering({"--farm=slurm", "--strips=2"}, dir);
  const Result queue = testing_support::RunProgram({"/usr/bin/squeue", "-h"}, dir, false);
  EXPECT_EQ(queue.out, "") << "scancel ended the array";
  unsetenv("SLURM_CONF");
  Shell("bash " + std::string(LUMARI_SLURM_CLUSTER) + " stop " + cluster.string(), dir);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(testing_support::ReadBytes(dir / "farm"), whole);
  EXPECT_FALSE(fs::exists(dir / "farm.strips")) << "the strips go once the image is whole";
  EXPECT_FALSE(fs::exists(dir / "big.tga.strips")) << "a cancel before any strip was done leaves nothing";
}

}  // namespace
