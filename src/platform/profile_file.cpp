// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile_file.h"

#include <sys/stat.h>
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

namespace {

// Makes `folder` and the folders above it that are missing; a link to a folder that does not exist
// yet is followed, and that folder made. `failed` is set to the folder that could not be made.
std::error_code CreateFolders(const fs::path& folder, fs::path& failed, int linksLeft = 40) {
  struct stat st {};
  failed = folder;
  if (folder.empty() || ::stat(folder.c_str(), &st) == 0)
    return folder.empty() || S_ISDIR(st.st_mode) ? std::error_code() : std::make_error_code(std::errc::not_a_directory);
  // A name on the way that is not a folder is found from the top down.
  if (errno != ENOENT && errno != ENOTDIR) return {errno, std::generic_category()};
  if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    std::error_code ec;
    const fs::path target = fs::read_symlink(folder, ec);
    if (ec) return ec;
    if (linksLeft == 0) return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return CreateFolders(target.is_absolute() ? target : folder.parent_path() / target, failed, linksLeft - 1);
  }
  if (folder.parent_path() != folder)
    if (auto error = CreateFolders(folder.parent_path(), failed, linksLeft)) return error;
  failed = folder;
  if (::mkdir(folder.c_str(), 0777) != 0)
    return errno == EEXIST ? std::error_code() : std::error_code(errno, std::generic_category());
  // What the umask leaves, and always its owner's use: the settings are written into it next.
  if (::stat(folder.c_str(), &st) != 0 || ::chmod(folder.c_str(), (st.st_mode & 07777) | S_IRWXU) != 0)
    return {errno, std::generic_category()};
  return {};
}

}  // namespace

// One file as the calls see it: the text read once, the sections indexed as they are asked for,
// and the writes not yet committed.
struct ProfileFileService::FileState {
  FileState(fs::path filePath, FileCalls& fileCalls) : path(std::move(filePath)), calls(fileCalls) {
    auto read = ReadWholeFile(path, readError, kMostProfileBytes);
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
    faultPath = path;
    if (writes.empty()) return {};
    // A file that cannot be read is not replaced by a guess.
    // (A name on its way that is not a folder is named as the folders are made.)
    if (readError && readError != std::errc::no_such_file_or_directory && readError != std::errc::not_a_directory)
      return readError;
    if (auto error = CreateFolders(path.parent_path(), faultPath)) return error;
    faultPath = path;
    FileLock lock(path);
    if (!lock.locked()) {
      // A lock file that is not there could not be made: the folder is the cause.
      std::error_code missing;
      faultPath = fs::symlink_status(lock.path(), missing).type() == fs::file_type::not_found ? path.parent_path()
                                                                                              : lock.path();
      return lock.error();
    }
    lock.RemoveLeftTemporary();
    // Onto the file as it is now: another program may have saved since it was read.
    std::error_code ec;
    std::string current;
    if (auto fresh = ReadWholeFile(path, ec, kMostProfileBytes)) {
      // A file we may not write stays as it is, even though its directory would let us replace it.
      if (::access(path.c_str(), W_OK) != 0) return {errno, std::generic_category()};
      current = std::move(*fresh);
    } else if (ec != std::errc::no_such_file_or_directory) {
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
    const std::error_code error = ReplaceFileAtomically(path, updated, &lock, calls);
    // The file may be written: a refusal is the folder's, where the new file is made.
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted ||
        error == std::errc::read_only_file_system)
      faultPath = path.parent_path();
    return error;
  }

  std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultText,
                         std::size_t size) {
    const auto value = Find(section, key);
    return std::string(CutText(value ? *value : defaultText, size == 0 ? 0 : size - 1));
  }

  unsigned ReadInt(std::string_view section, std::string_view key, int defaultValue) {
    const auto value = Find(section, key);
    return value ? ProfileInt(*value) : static_cast<unsigned>(defaultValue);
  }

  struct Write {
    std::string section, key, value;
  };
  fs::path path;
  FileCalls& calls;
  std::string text;
  std::error_code readError;
  fs::path faultPath;
  std::vector<std::pair<std::string, ProfileSection>> sections;
  std::vector<Write> writes;
};

class ProfileFileService::Batch final : public ProfileBatch {
 public:
  Batch(ProfileFileService& service, std::string_view file)
      : service_(service), name_(file), state_(service.TargetOf(file), *service.calls_) {}

  std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view defaultText,
                                      std::size_t size, std::string_view file) override {
    if (file != name_) return service_.GetPrivateProfileString(section, key, defaultText, size, file);
    return state_.ReadString(section, key, defaultText, size);
  }
  unsigned GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                std::string_view file) override {
    if (file != name_) return service_.GetPrivateProfileInt(section, key, defaultValue, file);
    return state_.ReadInt(section, key, defaultValue);
  }
  // A write to the batch's file lands with the commit, which says whether it did.
  bool WritePrivateProfileString(std::string_view section, std::string_view key, std::string_view value,
                                 std::string_view file) override {
    if (file != name_) return service_.WritePrivateProfileString(section, key, value, file);
    state_.writes.push_back({std::string(section), std::string(key), std::string(value)});
    return true;
  }
  std::unique_ptr<ProfileBatch> BeginBatch(std::string_view file) override { return service_.BeginBatch(file); }

  std::error_code readError() const override { return state_.readError; }
  std::error_code Commit() override { return state_.Commit(); }
  std::string faultPath() const override { return state_.faultPath.string(); }

 private:
  ProfileFileService& service_;
  std::string name_;
  FileState state_;
};

ProfileFileService::ProfileFileService() : ProfileFileService(ProfileDirectory()) {}

ProfileFileService::ProfileFileService(fs::path directory, FileCalls& calls)
    : directory_(std::move(directory)), calls_(&calls) {}

fs::path ProfileFileService::PathOf(std::string_view file) const {
  return file.find('/') == std::string_view::npos ? directory_ / std::string(file) : fs::path(file);
}

fs::path ProfileFileService::TargetOf(std::string_view file) const {
  const fs::path path = PathOf(file);
  // A link that names no file yet is followed all the same; a loop is left for the read to report.
  constexpr int kMostLinks = 40;
  fs::path followed = path;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat st {};
    if (::lstat(followed.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return followed;
    std::error_code ec;
    const fs::path target = fs::read_symlink(followed, ec);
    if (ec) return path;
    followed = target.is_absolute() ? target : followed.parent_path() / target;
  }
  return path;
}

std::string ProfileFileService::GetPrivateProfileString(std::string_view section, std::string_view key,
                                                        std::string_view defaultText, std::size_t size,
                                                        std::string_view file) {
  return FileState(TargetOf(file), *calls_).ReadString(section, key, defaultText, size);
}

unsigned ProfileFileService::GetPrivateProfileInt(std::string_view section, std::string_view key, int defaultValue,
                                                  std::string_view file) {
  return FileState(TargetOf(file), *calls_).ReadInt(section, key, defaultValue);
}

bool ProfileFileService::WritePrivateProfileString(std::string_view section, std::string_view key,
                                                   std::string_view value, std::string_view file) {
  Batch one(*this, file);
  one.WritePrivateProfileString(section, key, value, file);
  return !one.Commit();
}

std::unique_ptr<ProfileBatch> ProfileFileService::BeginBatch(std::string_view file) {
  return std::make_unique<Batch>(*this, file);
}

}  // namespace lumari
