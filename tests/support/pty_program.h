// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Runs a program of the build in a pseudo-terminal, as a user's terminal window would: the test
// reads what it shows, types keys into it and sends it signals.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace lumari::testing_support {

class PtyProgram {
 public:
  PtyProgram(std::vector<std::string> argv, const std::filesystem::path& folder) {
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      if (::chdir(folder.c_str()) == 0) ::execv(args[0], args.data());
      ::_exit(127);
    }
    EXPECT_GT(pid_, 0) << "forkpty";
  }
  ~PtyProgram() {
    if (pid_ > 0 && !ended_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  // Reads what the program shows until `done` says so of it; false when the program ends or time
  // runs out first.
  bool WaitUntil(const std::function<bool(const std::string&)>& done,
                 std::chrono::seconds timeout = std::chrono::seconds(60)) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!done(output_))
      if (std::chrono::steady_clock::now() > end || !ReadSome(100)) return done(output_);
    return true;
  }
  bool WaitFor(const std::string& text) {
    return WaitUntil([&](const std::string& output) { return output.find(text) != std::string::npos; });
  }

  void Type(const std::string& keys) {
    EXPECT_EQ(::write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  void Signal(int signal) { ::kill(pid_, signal); }
  pid_t pid() const { return pid_; }

  // Reads to the end and returns the exit status; a program that crashes fails the test.
  int Wait() {
    while (ReadSome(1000)) {}
    int status = 0;
    ::waitpid(pid_, &status, 0);
    ended_ = true;
    if (WIFSIGNALED(status)) {
      ADD_FAILURE() << "the program was ended by signal " << WTERMSIG(status) << "\n" << output_;
      return 128 + WTERMSIG(status);
    }
    return WEXITSTATUS(status);
  }

  const std::string& output() const { return output_; }

 private:
  // False at the end of the output (the terminal's other side has closed).
  bool ReadSome(int milliseconds) {
    pollfd fd{master_, POLLIN, 0};
    if (::poll(&fd, 1, milliseconds) <= 0) {
      // Nothing to read: go on while the program runs, without reaping it.
      siginfo_t info{};
      return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    }
    char buffer[4096];
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    output_.append(buffer, static_cast<std::size_t>(n));
    return true;
  }

  int master_ = -1;
  pid_t pid_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace lumari::testing_support
