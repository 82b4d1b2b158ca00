// SPDX-License-Identifier: GPL-3.0-or-later
#include "povrun/output.h"

#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace lumari::povrun {

namespace fs = std::filesystem;

namespace {
// 1 << 20 bytes, or 1 MiB; a log already larger than this when the runner starts is emptied rather
// than appended to.
constexpr std::uintmax_t kLogLimit = 1 << 20;

}  // namespace

Output::Output(const fs::path& cacheFolder) : logPath_(cacheFolder / "render.log") {
  std::error_code ec;
  fs::create_directories(cacheFolder, ec);
  // When the log does not exist yet, file_size sets ec, so tooLong stays false and open simply
  // creates the file.
  const auto size = fs::file_size(logPath_, ec);
  const bool tooLong = !ec && size > kLogLimit;
  // If the folder or the file cannot be made, log_ stays negative and every later WriteLog does
  // nothing.
  log_ = ::open(logPath_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | (tooLong ? O_TRUNC : 0), 0644);
  terminal_ = ::isatty(STDOUT_FILENO) == 1;
}

Output::~Output() {
  EndProgress();
  if (log_ >= 0) ::close(log_);
}

// A terminal that has gone (its window closed) must not stop the render.
void Output::WriteTerminal(std::string_view text) { WriteAll(STDOUT_FILENO, text); }

void Output::WriteLog(std::string_view text) {
  // The first failed write closes the log for good, so later lines are not attempted against a
  // broken file.
  if (log_ >= 0 && !WriteAll(log_, text)) {
    ::close(log_);
    log_ = -1;
  }
}

void Output::Write(std::string_view text) {
  EndProgress();
  WriteTerminal(text);
  WriteLog(text);
}

void Output::ShowProgress(const Progress& progress, double secondsSoFar) {
  const std::string text = "povrun: " + ProgressText(progress, secondsSoFar);
  // Integer division: 45% gives tenth 4, and since loggedTenth_ starts at -1 the first report,
  // even at 0%, is logged.
  const int tenth = progress.Percent() / 10;
  if (tenth > loggedTenth_) {
    loggedTenth_ = tenth;
    WriteLog(text + "\n");
    if (!terminal_) WriteTerminal(text + "\n");
  }
  if (!terminal_ || text == shownText_) return;
  // Blanks clear what a longer line before left behind.
  const std::size_t pad = shownText_.size() > text.size() ? shownText_.size() - text.size() : 0;
  // A previous line of 40 characters followed by one of 38 gets two trailing blanks after the
  // carriage return.
  WriteTerminal("\r" + text + std::string(pad, ' '));
  shownText_ = text;
  progressShown_ = true;
}

void Output::EndProgress() {
  if (!progressShown_) return;
  WriteTerminal("\n");
  progressShown_ = false;
  shownText_.clear();
}

}  // namespace lumari::povrun
