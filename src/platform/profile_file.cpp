// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "base/text.h"
#include "platform/profile_dir.h"
#include "platform/profile_text.h"

namespace lumari {

namespace fs = std::filesystem;

// One file as the calls see it: the text read once, the sections indexed as they are asked for,
// and the writes not yet committed.
struct ProfileFileService::FileState {
  FileState(fs::path filePath, std::string fileName) : path(std::move(filePath)), name(std::move(fileName)) {
    auto read = ReadWholeFile(path, readError);
    text = read ? std::move(*read) : std::string();
  }

  std::optional<std::string> Find(std::string_view section, std::string_view key) {
    for (auto write = writes.rbegin(); write != writes.rend(); ++write)
      if (EqualCaseBlind(write->section, section) && EqualCaseBlind(write->key, key))
        return ReadBackValue(write->value);
    auto found = std::find_if(sections.begin(), sections.end(),
                              [&](const auto& indexed) { return EqualCaseBlind(indexed.first, section); });
    if (found == sections.end())
      found = sections.insert(sections.end(), {std::string(section), ProfileSection(text, section)});
    return found->second.Find(key);
  }

  std::error_code Commit() {
    if (writes.empty()) return {};
    // A file that cannot be read is not replaced by a guess.
    if (readError && readError != std::errc::no_such_file_or_directory) return readError;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const FileLock lock(path);
    if (!lock.locked()) return lock.error();
    RemoveAbandonedTemporaries(path);
    // Onto the file as it is now: another program may have saved since it was read.
    std::string current;
    if (fs::exists(path, ec)) {
      // A file we may not write stays as it is, even though its directory would let us replace it.
      if (::access(path.c_str(), W_OK) != 0) return {errno, std::generic_category()};
      auto fresh = ReadWholeFile(path, ec);
      if (!fresh) return ec;
      current = std::move(*fresh);
    } else if (ec) {
      return ec;
    }
    std::string updated = current;
    std::vector<bool> done(writes.size(), false);
    for (std::size_t i = 0; i < writes.size(); ++i) {
      if (done[i]) continue;
      std::vector<std::pair<std::string, std::string>> values;
      for (std::size_t j = i; j < writes.size(); ++j)
        if (!done[j] && EqualCaseBlind(writes[j].section, writes[i].section)) {
          values.emplace_back(writes[j].key, writes[j].value);
          done[j] = true;
        }
      updated = SetProfileValues(updated, writes[i].section, values);
    }
    writes.clear();
    if (updated == current) return {};
    return ReplaceFileAtomically(path, updated);
  }

  struct Write {
    std::string section, key, value;
  };
  fs::path path;
  std::string name;
  std::string text;
  std::error_code readError;
  std::vector<std::pair<std::string, ProfileSection>> sections;
  std::vector<Write> writes;
};

ProfileFileService::ProfileFileService() : ProfileFileService(ProfileDirectory()) {}

ProfileFileService::ProfileFileService(fs::path directory) : directory_(std::move(directory)) {}

ProfileFileService::~ProfileFileService() = default;

fs::path ProfileFileService::PathOf(std::string_view file) const {
  fs::path path = file.find('/') == std::string_view::npos ? directory_ / std::string(file) : fs::path(file);
  // A settings file that is a link stays a link: its target is what gets replaced.
  std::error_code ec;
  if (fs::is_symlink(path, ec)) {
    const fs::path target = fs::weakly_canonical(path, ec);
    if (!ec) path = target;
  }
  return path;
}

ProfileFileService::FileState& ProfileFileService::StateFor(std::string_view file, std::unique_ptr<FileState>& single) {
  if (batch_ && batch_->name == file) return *batch_;
  single = std::make_unique<FileState>(PathOf(file), std::string(file));
  return *single;
}

std::string ProfileFileService::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                        std::string_view defaultText, std::size_t size,
                                                        std::string_view file) {
  std::unique_ptr<FileState> single;
  const auto value = StateFor(file, single).Find(section, key);
  const std::size_t room = size == 0 ? 0 : size - 1;
  return std::string(CutText(value ? *value : defaultText, room));
}

unsigned ProfileFileService::GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                                  std::string_view file) {
  std::unique_ptr<FileState> single;
  const auto value = StateFor(file, single).Find(section, key);
  return value ? ProfileInt(*value) : static_cast<unsigned>(defaultValue);
}

bool ProfileFileService::WritePrivateProfileString(std::string_view section, std::string_view key,
                                                   std::string_view value, std::string_view file) {
  std::unique_ptr<FileState> single;
  FileState& state = StateFor(file, single);
  state.writes.push_back({std::string(section), std::string(key), std::string(value)});
  // In a batch the write lands with the commit, which says whether it did.
  return !single || !state.Commit();
}

ProfileFileService::Batch::Batch(ProfileFileService& service, std::string_view file) : service_(service) {
  service_.batch_ = std::make_unique<FileState>(service_.PathOf(file), std::string(file));
}

ProfileFileService::Batch::~Batch() { service_.batch_.reset(); }

std::error_code ProfileFileService::Batch::readError() const { return service_.batch_->readError; }

std::error_code ProfileFileService::Batch::Commit() { return service_.batch_->Commit(); }

}  // namespace lumari
