// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The hosts file of --farm=ssh: GNU parallel's sshlogin file.
#include <string>
#include <string_view>
#include <vector>

namespace lumari::povrun {

// One host of a GNU parallel sshlogin file, read as GNU parallel 20221122 reads it:
// [@groups/][N/][ssh command and options ][user@]host[:port], or ":" for this machine.
struct SshLogin {
  int line = 0;                  // in the file, for messages
  int slots = 0;                 // N/: strips at once on the host; 0 when the line names none
  bool local = false;            // ":"
  std::vector<std::string> ssh;  // the ssh command and its options
  std::string user, host, port;  // empty user or port: none named

  // The host as the user knows it, for messages.
  std::string Name() const;
  // What follows the ssh command, as GNU parallel gives it: the line's options, -p PORT, -l USER
  // and the host.
  std::vector<std::string> Arguments() const;
  // The ssh command and Arguments(), as a user types them.
  std::string Command() const;
};

// ssh-copy-id with what of the host's line decides where and how ssh logs in (its port, its
// config file, its options, its key), so that the advice works as written.
std::string CopyIdCommand(const SshLogin& login);

struct SshLogins {
  std::vector<SshLogin> hosts;
  std::string error;  // why the file cannot be used; empty when it can
};

SshLogins ReadSshLogins(std::string_view text);

}  // namespace lumari::povrun
