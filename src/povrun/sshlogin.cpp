// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/sshlogin.h"

#include <algorithm>

#include "base/text.h"

namespace lumari::povrun {

// Gives fixed text for ":". A host holding a colon is taken as IPv6 and bracketed only when a port
// follows, so the port's colon stays apart from the address. For example, user "bob", host
// "fe80::1" and port "22" give "bob@[fe80::1]:22", while the same host with no port gives
// "bob@fe80::1".
std::string SshLogin::Name() const {
  if (local) return "this machine (\":\")";
  const bool v6 = host.find(':') != std::string::npos;
  return (user.empty() ? "" : user + "@") + (v6 && !port.empty() ? "[" + host + "]" : host) +
         (port.empty() ? "" : ":" + port);
}

// Gives the options from the line, then -p and -l, then the host. For example, ssh
// {"ssh","-i","k"} with port "2222", user "bob" and host "h" gives
// {"-i","k","-p","2222","-l","bob","h"}.
std::vector<std::string> SshLogin::Arguments() const {
  // Skips ssh[0], the program itself, which Command() prints apart. An empty ssh, as for ":",
  // contributes no options.
  std::vector<std::string> args(ssh.begin() + (ssh.empty() ? 0 : 1), ssh.end());
  if (!port.empty()) args.insert(args.end(), {"-p", port});
  if (!user.empty()) args.insert(args.end(), {"-l", user});
  args.push_back(host);
  return args;
}

namespace {

// One entry of a line ("[N/][command ][user@]host[:port]"), read into `login`; why it cannot be
// used, or empty.
std::string ReadEntry(std::string_view s, SshLogin& login) {
  // The N/ prefix is taken only when everything before the first slash is digits, so a slash
  // inside an ssh option such as "-i ~/.ssh/k" stays in the entry. For example, "8/bob@h" gives 8
  // slots and leaves "bob@h"; "0/h" fails the 1 to 4096 range.
  if (const auto slash = s.find('/'); slash != std::string_view::npos && slash > 0 &&
                                      s.substr(0, slash).find_first_not_of("0123456789") == std::string_view::npos) {
    const auto slots = WholeNumber(s.substr(0, slash));
    if (!slots || *slots < 1 || *slots > 4096)
      return "asks for " + std::string(s.substr(0, slash)) + " strips at once (1 to 4096)";
    login.slots = static_cast<int>(*slots);
    s = s.substr(slash + 1);
  }
  std::string_view host = s;
  // The last space divides the entry: the word after it is the host and everything before it is
  // the ssh command and its options.
  if (const auto space = s.find_last_of(' '); space != std::string_view::npos) {
    const std::string_view command = s.substr(0, space);
    host = s.substr(space + 1);
    // The words go to ssh as separate arguments with no shell in between, so quoting characters
    // would reach ssh literally. Such entries are refused rather than misread.
    if (command.find_first_of("\"'\\$`") != std::string_view::npos)
      return "quotes its ssh command; povrun runs it without a shell: write each option as plain words";
    // Splits the command at runs of spaces and tabs, so doubled blanks never add empty words.
    for (std::size_t at = 0; at < command.size();) {
      const auto from = command.find_first_not_of(" \t", at);
      if (from == std::string_view::npos) break;
      const auto to = std::min(command.find_first_of(" \t", from), command.size());
      login.ssh.emplace_back(command.substr(from, to - from));
      at = to;
    }
  }
  // With no command on the line, plain "ssh" is used, so for any host that is not ":" ssh[0] is
  // the program.
  if (login.ssh.empty()) login.ssh = {"ssh"};
  if (host == ":") {
    login.local = true;
    login.ssh.clear();
    return {};
  }
  // The last '@' separates the user, so a user name may itself hold '@'. A colon in the user part
  // would be user:password.
  if (const auto at = host.rfind('@'); at != std::string_view::npos) {
    login.user = host.substr(0, at);
    if (login.user.find(':') != std::string::npos)
      return "holds a password; ssh runs here without prompts: log in with a key instead";
    host = host.substr(at + 1);
  }
  // [address]:port for IPv6; else host:port, but not an IPv6 address, which holds two colons.
  if (host.starts_with("[")) {
    // For example, "[::1]:22" gives host "::1" and port "22", and "[::1]" gives no port. Both
    // "[::1]x" and "[::1]:" are refused.
    const auto close = host.find(']');
    if (close == std::string_view::npos) return "opens a \"[\" that it does not close (\"" + std::string(host) + "\")";
    const std::string_view after = host.substr(close + 1);
    if (!after.empty() && (!after.starts_with(":") || after.size() < 2))
      return "names a host in brackets that is not [address] or [address]:port (\"" + std::string(host) + "\")";
    if (!after.empty()) login.port = after.substr(1);
    host = host.substr(1, close - 1);
  } else if (const auto colon = host.rfind(':');
             colon != std::string_view::npos && host.find(':') == colon && colon + 1 < host.size()) {
    // Reached only when there is exactly one colon and text after it. For example, "h:22" gives
    // host "h" and port "22". An address with two colons, or a trailing colon as in "h:", is left
    // as the host.
    login.port = host.substr(colon + 1);
    host = host.substr(0, colon);
  }
  // Brackets that remain after the IPv6 forms are handled can only be a range such as "node[1-4]".
  if (host.find_first_of("[]") != std::string_view::npos)
    return "names hosts by a range in brackets, which GNU parallel does not expand either: write each host";
  // ssh would take such a word for one of its options, not for a host or a user.
  if (host.empty() || host.starts_with("-")) return "names no host (\"" + std::string(host) + "\")";
  if (login.user.starts_with("-") || login.port.starts_with("-"))
    return "names a user or a port that begins with \"-\", which ssh would read as an option";
  // The host is set only once every check has passed.
  login.host = host;
  return {};
}

}  // namespace

// Lines are counted from 1 for messages. Blank lines and lines whose first non-blank is '#' are
// skipped. The first entry that cannot be used ends the read: its message goes into error, and the
// hosts read before it are returned as well.
SshLogins ReadSshLogins(std::string_view text) {
  SshLogins read;
  int lineNumber = 0;
  for (std::string_view rest = text; !rest.empty();) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    // A last line with no line end is still read.
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    ++lineNumber;
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos || line[first] == '#') continue;
    // A line may name several hosts, split at commas; ",," and "\," are a comma of an option.
    std::vector<std::string> entries(1);
    for (std::size_t i = 0; i < line.size(); ++i) {
      // Both "\," and ",," become one literal comma. For example, "ssh -o A=b,,c h" stays one
      // entry holding "-o A=b,c". A backslash that is not before a comma is kept.
      const bool escaped = (line[i] == '\\' || line[i] == ',') && i + 1 < line.size() && line[i + 1] == ',';
      if (escaped) {
        entries.back() += ',';
        ++i;
      } else if (line[i] == ',') {
        entries.emplace_back();
      } else {
        entries.back() += line[i];
      }
    }
    for (std::string entry : entries) {
      // Trims blanks, plus a trailing \r for files with CRLF line ends. An entry that is all
      // blanks becomes empty and is skipped below.
      entry.erase(0, entry.find_first_not_of(" \t"));
      entry.erase(entry.find_last_not_of(" \t\r") + 1);
      std::string_view s = entry;
      // "@group/entry" keeps only "entry". "@group" with no slash becomes empty and is skipped.
      if (s.starts_with("@")) {  // host groups: every host here is used
        const auto slash = s.find('/');
        s = slash == std::string_view::npos ? std::string_view() : s.substr(slash + 1);
      }
      if (s.empty()) continue;
      SshLogin login;
      login.line = lineNumber;
      if (const std::string why = ReadEntry(s, login); !why.empty()) {
        read.error = "line " + std::to_string(lineNumber) + " of the hosts file " + why;
        return read;
      }
      // A host named twice is one host, as GNU parallel takes it.
      if (std::none_of(read.hosts.begin(), read.hosts.end(), [&](const SshLogin& h) {
            // The comparison leaves out slots and line, so of two identical entries the first one,
            // with its own N/, is kept.
            return h.local == login.local && h.ssh == login.ssh && h.user == login.user && h.host == login.host &&
                   h.port == login.port;
          }))
        read.hosts.push_back(login);
    }
  }
  // An empty file, or one holding only comments, also ends here with no error set so far.
  if (read.hosts.empty() && read.error.empty()) read.error = "names no host";
  return read;
}

// Walks the ssh options after the program. It keeps -p, -F, -o and -i as they are, turns -l into
// -o User= and -J into -o ProxyJump=, and drops any other option. A two-character flag followed by
// another word takes that word as its value, while "-p2222" carries its value attached. For
// example, {"ssh","-l","bob","-v"} with host "h" gives "ssh-copy-id -o User=bob h".
std::string CopyIdCommand(const SshLogin& login) {
  std::string command = "ssh-copy-id";
  for (std::size_t i = 1; i < login.ssh.size(); ++i) {
    const std::string& word = login.ssh[i];
    const bool withValue = word.size() == 2 && word[0] == '-' && i + 1 < login.ssh.size();
    const std::string value = withValue ? login.ssh[i + 1] : word.size() > 2 ? word.substr(2) : "";
    const std::string flag = word.substr(0, 2);
    if (flag == "-p" || flag == "-F" || flag == "-o" || flag == "-i")
      command += " " + flag + " " + value;
    else if (flag == "-l")
      command += " -o User=" + value;
    else if (flag == "-J")
      command += " -o ProxyJump=" + value;
    // Skips the next word only when the letter is one of ssh's options that take an argument, so a
    // flag such as "-v" does not swallow the option after it.
    if (withValue && std::string("BbcDEeFIiJLlmOoPpQRSWw").find(word[1]) != std::string::npos) ++i;
  }
  // The entry's own port, user and host go last.
  if (!login.port.empty()) command += " -p " + login.port;
  return command + " " + (login.user.empty() ? "" : login.user + "@") + login.host;
}

// Uses "ssh" when ssh is empty, as it is for ":". Words are joined by single spaces with no
// quoting.
std::string SshLogin::Command() const {
  std::string command = ssh.empty() ? "ssh" : ssh[0];
  for (const std::string& arg : Arguments()) command += " " + arg;
  return command;
}

}  // namespace lumari::povrun
