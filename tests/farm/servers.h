// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Servers of a test's own, on loopback, each stopped by its owner object whatever way the test
// ends: an sshd that logs in as root with a throwaway key, and a one-node Slurm cluster.
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../support/files.h"
#include "../support/run_program.h"

extern char** environ;

namespace lumari::testing_support {

// A port on loopback that the kernel gave out as free, for a server of the test's own.
inline int FreePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

inline bool Answers(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool answered = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return answered;
}

// Waits for `done` to turn true, at most `timeout`; what it last said.
template <typename Done>
bool Await(Done&& done, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The environment of the test's process, without the variables named.
inline std::vector<std::string> EnvironmentWithout(const std::vector<std::string>& names) {
  std::vector<std::string> kept;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return entry.starts_with(n + "="); }))
      kept.push_back(entry);
  }
  return kept;
}

// sshd on 127.0.0.1 as root, for the farm's hosts. Each session it opens carries `environment`
// (TMPDIR, so that what the hosts make lies in the test's folder, and the test's mark), and the
// log counts the logins.
class TestSshd {
 public:
  TestSshd(const std::filesystem::path& folder, const std::vector<std::string>& environment, const std::string& unmark)
      : folder_(folder) {
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories("/run/sshd");
    for (const char* key : {"hostkey", "userkey", "otherkey"})
      RunProgram({"/usr/bin/ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (folder / key).string()}, folder,
                 false);
    std::filesystem::copy_file(folder / "userkey.pub", folder / "authorized_keys");
    port_ = FreePort();
    std::string setEnv = "SetEnv=";
    for (const std::string& e : environment) setEnv += e + " ";
    std::vector<std::string> args = {"/usr/sbin/sshd",
                                     "-D",
                                     "-p",
                                     std::to_string(port_),
                                     "-o",
                                     "ListenAddress=127.0.0.1",
                                     "-h",
                                     (folder / "hostkey").string(),
                                     "-o",
                                     "AuthorizedKeysFile=" + (folder / "authorized_keys").string(),
                                     "-o",
                                     "PermitRootLogin=prohibit-password",
                                     "-o",
                                     "StrictModes=no",
                                     "-o",
                                     "PidFile=none",
                                     "-o",
                                     setEnv,
                                     "-E",
                                     log().string()};
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The server itself carries no mark: only what logs in does.
    std::vector<std::string> env = EnvironmentWithout({unmark});
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    EXPECT_EQ(posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()), 0);
    EXPECT_TRUE(Await([&] { return Answers(port_); })) << ReadText(log());
  }
  ~TestSshd() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  TestSshd(const TestSshd&) = delete;
  TestSshd& operator=(const TestSshd&) = delete;

  // An sshlogin line for `host` that trusts the test's host key without asking; `more` comes
  // before the host.
  std::string Login(const std::string& host, const std::string& more = "") const {
    return "ssh -p " + std::to_string(port_) + " -i " + (folder_ / "userkey").string() +
           " -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null " + more + (more.empty() ? "" : " ") +
           "root@" + host;
  }
  std::filesystem::path log() const { return folder_ / "sshd.log"; }
  int port() const { return port_; }
  const std::filesystem::path& folder() const { return folder_; }
  long Logins() const {
    const std::string text = ReadText(log());
    long count = 0;
    for (std::size_t at = 0; (at = text.find("Accepted publickey", at)) != std::string::npos; ++at) ++count;
    return count;
  }

 private:
  std::filesystem::path folder_;
  int port_ = 0;
  pid_t pid_ = -1;
};

// A one-node Slurm cluster of the test's own (munged, slurmctld, slurmd) in a folder of its own,
// short enough for munge's socket; SLURM_CONF set for the test while it lives.
class TestSlurm {
 public:
  TestSlurm(const std::string& script, const std::string& unmark) : script_(script) {
    char name[] = "/tmp/lumari-slurm-XXXXXX";
    EXPECT_TRUE(::mkdtemp(name));
    folder_ = name;
    const std::filesystem::path& folder = folder_;
    std::vector<std::string> start = {"/usr/bin/env", "-u", unmark, "bash", script, "start", folder.string()};
    started_ = RunProgram(start, folder, false).status == 0;
    EXPECT_TRUE(started_) << ReadText(folder / "program.out");
    ::setenv("SLURM_CONF", (folder / "slurm.conf").c_str(), 1);
  }
  ~TestSlurm() {
    ::unsetenv("SLURM_CONF");
    RunProgram({"/bin/bash", script_, "stop", folder_.string()}, folder_, false);
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  TestSlurm(const TestSlurm&) = delete;
  TestSlurm& operator=(const TestSlurm&) = delete;

  bool started() const { return started_; }
  std::filesystem::path PidFile(const std::string& daemon) const { return folder_ / (daemon + ".pid"); }

 private:
  std::filesystem::path folder_;
  std::string script_;
  bool started_ = false;
};

}  // namespace lumari::testing_support
