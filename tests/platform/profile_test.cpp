// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>

#include "../support/files.h"
#include "platform/profile_file.h"
#include "platform/profile_text.h"

namespace lumari {
namespace {

namespace fs = std::filesystem;

// One parse case: its name, printed by gtest through PrintTo, the file text, and the expected
// value, std::nullopt when the key must not be found.
struct ReadCase {
  const char* name;
  std::string file;
  std::optional<std::string> expected;  // value of [Lumari] KEY
  friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
};

class ProfileReadTest : public testing::TestWithParam<ReadCase> {};

// The lookup and the ProfileSection index are asked with different letter case, so both must match
// section and key names without regard to case and agree on every case.
TEST_P(ProfileReadTest, FindsTheValue) {
  EXPECT_EQ(FindProfileValue(GetParam().file, "Lumari", "KEY"), GetParam().expected);
  EXPECT_EQ(ProfileSection(GetParam().file, "lumari").Find("key"), GetParam().expected) << "the index reads alike";
}

// Cases to note: one outer pair of matching quotes is stripped, so ""x"" reads as "x" with its
// quotes; the NUL case gives length 19 because the literal holds a NUL; only the first [Lumari]
// section is read; a lone CR ends a line; a UTF-8 byte order mark before the first section is
// skipped.
INSTANTIATE_TEST_SUITE_P(
    Rules, ProfileReadTest,
    testing::Values(ReadCase{"Plain", "[Lumari]\r\nKEY=v\r\n", "v"},
                    ReadCase{"NamesWithoutCase", "[lumari]\nkey=v\n", "v"},
                    ReadCase{"BlanksAroundIgnored", "  [Lumari]  \n\t KEY \t=  v w \t\n", "v w"},
                    ReadCase{"OneOuterPairOfQuotes", "[Lumari]\nKEY=' x'\n", " x"},
                    ReadCase{"DoubleQuotes", "[Lumari]\nKEY=\"\"x\"\"\n", "\"x\""},
                    ReadCase{"MismatchedQuotesStay", "[Lumari]\nKEY=\"x'\n", "\"x'"},
                    ReadCase{"LoneQuoteStays", "[Lumari]\nKEY=\"\n", "\""},
                    ReadCase{"SemicolonInsideValue", "[Lumari]\nKEY=a;b\n", "a;b"},
                    ReadCase{"CommentLine", "[Lumari]\n ;KEY=c\nKEY=v\n", "v"},
                    ReadCase{"HashIsNoComment", "[Lumari]\n#KEY=c\nKEY=v\n", "v"},
                    ReadCase{"LinesBeforeFirstSectionIgnored", "KEY=early\n[Lumari]\n", std::nullopt},
                    ReadCase{"TextAfterBracketIgnored", "[Lumari] trailing\nKEY=v\n", "v"},
                    ReadCase{"FirstKeyWins", "[Lumari]\nKEY=first\nkey=second\n", "first"},
                    ReadCase{"RepeatedSectionIgnored", "[Lumari]\nA=1\n[Lumari]\nKEY=second\n", std::nullopt},
                    ReadCase{"OtherSectionNotRead", "[Other]\nKEY=o\n[Lumari]\n", std::nullopt},
                    ReadCase{"EmptyValue", "[Lumari]\nKEY=\n", ""}, ReadCase{"NoFinalLineEnd", "[Lumari]\nKEY=v", "v"},
                    ReadCase{"NulEndsTheValue", std::string("[Lumari]\nKEY=ab\0cd\n", 19), "ab"},
                    ReadCase{"BinaryBytesAround", "\xff\xfe\x01[x\n[Lumari]\nKEY=\x80\x81\n\xff", "\x80\x81"},
                    ReadCase{"NoSuchKey", "[Lumari]\nOTHER=1\n", std::nullopt},
                    ReadCase{"OldMacLineEnds", "[Other]\rKEY=o\r[Lumari]\rKEY=v\r", "v"},
                    ReadCase{"ByteOrderMark", "\xEF\xBB\xBF[Lumari]\r\nKEY=v\r\n", "v"},
                    ReadCase{"ByteOrderMarkAndOldMacLineEnds", "\xEF\xBB\xBF[Lumari]\rKEY=v", "v"}));

// Rewriting a key keeps its spelling but drops the blanks around '=', Key = old becoming Key=new;
// a new key goes right after B=2, the section's last key, before the blank line; every line end
// becomes CR LF, one is added at the end, and a missing section is appended.
TEST(ProfileWrite, KeepsEveryOtherLineAndPlacesNewKeysAfterTheLastKeyOfTheirSection) {
  const std::string file = "; c\n[A]\nx=1\n\n[Lumari]\nKey = old\n; inside\nB=2\n\n[C]\ny=3";
  EXPECT_EQ(SetProfileValue(file, "LUMARI", "KEY", "new"),
            "; c\r\n[A]\r\nx=1\r\n\r\n[Lumari]\r\nKey=new\r\n; inside\r\nB=2\r\n\r\n[C]\r\ny=3\r\n");
  EXPECT_EQ(SetProfileValue(file, "Lumari", "NEW", "n"),
            "; c\r\n[A]\r\nx=1\r\n\r\n[Lumari]\r\nKey = old\r\n; inside\r\nB=2\r\nNEW=n\r\n\r\n[C]\r\ny=3\r\n");
  EXPECT_EQ(SetProfileValue("[Lumari]\n", "Lumari", "K", "v"), "[Lumari]\r\nK=v\r\n");
  EXPECT_EQ(SetProfileValue("", "Lumari", "K", "v"), "[Lumari]\r\nK=v\r\n");
  EXPECT_EQ(SetProfileValue("[A]\nx=1\n", "Lumari", "K", "v"), "[A]\r\nx=1\r\n[Lumari]\r\nK=v\r\n");
  // A byte order mark stays where it was, before the section it does not hide.
  EXPECT_EQ(SetProfileValue("\xEF\xBB\xBF[Lumari]\r\nK=a\r\n", "Lumari", "K", "b"), "\xEF\xBB\xBF[Lumari]\r\nK=b\r\n");
  EXPECT_EQ(SetProfileValue("\xEF\xBB\xBF", "Lumari", "K", "v"), "\xEF\xBB\xBF[Lumari]\r\nK=v\r\n");
  EXPECT_EQ(SetProfileValue("[Lumari]\rK=a\rB=1\r", "Lumari", "K", "b"), "[Lumari]\r\nK=b\r\nB=1\r\n");
}

// A save writes all of its keys in one pass; the text is the one that writing them one by one gives.
TEST(ProfileWrite, SeveralKeysInOnePassGiveTheTextOfOneAtATime) {
  using Values = std::vector<std::pair<std::string, std::string>>;
  // The files include a repeated section, keys differing only in case, a byte order mark with CR
  // line ends, and binary bytes; the value sets include a repeated key, a value holding CR LF, and
  // none at all.
  for (const std::string file : {"", "[Lumari]\n", "\xEF\xBB\xBF[Lumari]\rK=0\r",
                                 "; c\n[A]\nx=1\n\n[Lumari]\nKey = old\n; inside\nB=2\n\n[C]\ny=3",
                                 "[Lumari]\nK=1\nk=2\n[Lumari]\nK=3\n", "[A]\nK=a\n", "\xff\x00\r\n[lumari]\r\nb=\r\n"})
    for (const Values& values : {Values{{"KEY", "new"}}, Values{{"K", "1"}, {"NEW", "n"}, {"k", "2"}, {"B", " b "}},
                                 Values{{"A", "a"}, {"B", "b\r\nC=c"}, {"A", "again"}}, Values{}}) {
      std::string oneByOne(file);
      for (const auto& [key, value] : values) oneByOne = SetProfileValue(oneByOne, "Lumari", key, value);
      // With no values oneByOne is the file untouched, so SetProfileValues must then return it as
      // is, line ends included.
      EXPECT_EQ(SetProfileValues(file, "Lumari", values), oneByOne) << file;
    }
}

TEST(ProfileWrite, EveryTextReadsBackExactly) {
  // The reader trims blanks and strips one outer pair of quotes, so values that start or end with
  // blanks or quotes, or hold '=', ';' or a section header, must be written so that reading gives
  // them back unchanged.
  for (const std::string value : {"", " ", "  lead", "trail  ", "'q'", "\"q\"", "\"", "'", "'x\"", "a=b", "; x",
                                  "[Lumari]", "\t tab", "é ünïcode"}) {
    const std::string file = SetProfileValue("[Lumari]\nK=old\n", "Lumari", "K", value);
    EXPECT_EQ(FindProfileValue(file, "Lumari", "K"), value) << value;
  }
}

TEST(ProfileWrite, ALineBreakCannotAddAKey) {
  // The CR LF in the value must not start a line that reads as a key, and the value reads back as
  // the part before the break.
  const std::string file = SetProfileValue("", "Lumari", "K", "a.pov\r\nSYMTABSIZE=1");
  EXPECT_EQ(FindProfileValue(file, "Lumari", "K"), "a.pov");
  EXPECT_EQ(FindProfileValue(file, "Lumari", "SYMTABSIZE"), std::nullopt);
}

// Only leading decimal digits count; no digit, including a leading minus sign, gives 0.
TEST(ProfileInt, ReadsLeadingDigits) {
  EXPECT_EQ(ProfileInt("102abc"), 102u);
  EXPECT_EQ(ProfileInt("abc"), 0u);
  EXPECT_EQ(ProfileInt(""), 0u);
  EXPECT_EQ(ProfileInt("-1"), 0u);
}

// Each test gets a fresh folder, with the service rooted at its config subfolder, which does not
// exist yet; Read passes a size of 80, so at most 79 bytes come back.
class ProfileFileTest : public testing::Test {
 protected:
  fs::path Path() const { return dir / "config" / "T.INI"; }
  // The default "<default>" tells a missing key from an empty value.
  std::string Read(std::string_view key) { return files.GetPrivateProfileString("S", key, "<default>", 80, "T.INI"); }

  testing_support::TestFolder folder;
  fs::path dir = folder.path();
  // Members are initialized in declaration order, so folder exists before dir and files use its
  // path.
  ProfileFileService files{dir / "config"};
};

// Reads of a missing file give the defaults; the first write creates the config folder, and a
// later read with size 2 returns 1 byte, "4".
TEST_F(ProfileFileTest, ANameWithoutDirectoryLivesInTheProfileDirectoryWhichIsCreated) {
  EXPECT_EQ(Read("K"), "<default>");
  EXPECT_EQ(files.GetPrivateProfileInt("S", "K", 7, "T.INI"), 7u);
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "42", "T.INI"));
  EXPECT_TRUE(fs::exists(Path()));
  EXPECT_EQ(Read("K"), "42");
  EXPECT_EQ(files.GetPrivateProfileInt("s", "k", 7, "T.INI"), 42u);
  EXPECT_EQ(files.GetPrivateProfileString("S", "K", "", 2, "T.INI"), "4") << "size-1 bytes";
}

TEST_F(ProfileFileTest, BadFilesReadSoundly) {
  fs::create_directories(Path().parent_path());
  // 3 << 20 is 3 MiB of 'x', far beyond the 79 bytes a read may return.
  const std::string huge(3 << 20, 'x');
  // The first text is 10 bytes with NULs around the section; the others hold a huge value, leading
  // binary bytes, and lone CR line ends.
  for (const std::string& text : {std::string("\0\0[S]\0K=1\n", 10), "[S]\nK=" + huge + "\n",
                                  std::string("\xff\xd8\xff\xe0[S]\r\nK=v"), std::string("[S]\rK=v\r")}) {
    std::ofstream(Path(), std::ios::binary) << text;
    const std::string value = Read("K");
    EXPECT_LE(value.size(), 79u);
    // A write must still succeed on each of these files.
    EXPECT_TRUE(files.WritePrivateProfileString("S", "Other", "1", "T.INI"));
  }
  fs::remove(Path());
  // A folder in the file's place reads as no file, refuses the write, and is left standing.
  fs::create_directories(Path());
  EXPECT_EQ(Read("K"), "<default>") << "a directory in the file's place reads as no file";
  EXPECT_FALSE(files.WritePrivateProfileString("S", "K", "v", "T.INI"));
  EXPECT_TRUE(fs::is_directory(Path()));
}

TEST_F(ProfileFileTest, AFileThatCannotBeReadOrWrittenIsLeftAlone) {
  // Permission bits do not stop root, so the test would prove nothing there.
  if (geteuid() == 0) GTEST_SKIP() << "root reads and writes files whatever their permission bits";
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "kept", "T.INI"));
  // A read-only file refuses the write and keeps its value; with no permission at all, reads fall
  // back to the default.
  fs::permissions(Path(), fs::perms::owner_read);
  EXPECT_FALSE(files.WritePrivateProfileString("S", "K", "lost", "T.INI"));
  EXPECT_EQ(Read("K"), "kept");
  fs::permissions(Path(), fs::perms::none);
  EXPECT_EQ(Read("K"), "<default>");
  fs::permissions(Path(), fs::perms::owner_all);
}

TEST_F(ProfileFileTest, AFullDiskLosesNothing) {
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "kept", "T.INI"));
  // A file-size limit makes every write past a few bytes fail, as a full disk would.
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{8, 8};
    setrlimit(RLIMIT_FSIZE, &limit);
    // Exit code 0 means the write reported its failure.
    _exit(files.WritePrivateProfileString("S", "K", std::string(70, 'x'), "T.INI") ? 1 : 0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failed write is reported";
  EXPECT_EQ(Read("K"), "kept");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Path().parent_path())) ++entries;
  // The two entries are T.INI and its lock file, .T.INI.lock, which the next test shows stays in
  // place.
  EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

TEST_F(ProfileFileTest, AWriteReplacesTheFileAndLeavesNoTemporaryFiles) {
  ASSERT_TRUE(files.WritePrivateProfileString("S", "A", "1", "T.INI"));
  struct stat before {};
  ::stat(Path().c_str(), &before);
  ASSERT_TRUE(files.WritePrivateProfileString("S", "B", "2", "T.INI"));
  struct stat after {};
  ::stat(Path().c_str(), &after);
  // A new inode shows a new file was renamed over the old one rather than the old one rewritten in
  // place.
  EXPECT_NE(before.st_ino, after.st_ino) << "a new file takes the old one's place in one step";
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(Path().parent_path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  // The lock file is kept between writes; no temporary file is left.
  EXPECT_EQ(names, (std::vector<std::string>{".T.INI.lock", "T.INI"}));
}

TEST_F(ProfileFileTest, ALinkedSettingsFileStaysALink) {
  fs::create_directories(dir / "real");
  fs::create_directories(Path().parent_path());
  std::ofstream(dir / "real" / "T.INI") << "[S]\nK=v\n";
  // The write goes through the link to dir/real/T.INI and must not replace the link with a plain
  // file.
  fs::create_symlink(dir / "real" / "T.INI", Path());
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "w", "T.INI"));
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(Read("K"), "w");
}

// The replacements of `name` in `folder` while `body` runs, as the kernel reports them.
template <typename Body>
int ReplacementsDuring(const fs::path& folder, const std::string& name, Body&& body) {
  // Non-blocking, so the read loop ends once the queue is drained; IN_MOVED_TO reports a rename
  // into the folder and IN_CLOSE_WRITE a file written in place, as the ofstream below does.
  const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  inotify_add_watch(watch, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
  body();
  int count = 0;
  alignas(inotify_event) char buffer[65536];
  // Events have variable length: a header followed by len bytes of name, so each step moves past
  // both; events for other names, such as temporary files, are not counted.
  for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;)
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->len > 0 && name == event->name) ++count;
      at += sizeof(inotify_event) + event->len;
    }
  close(watch);
  return count;
}

TEST_F(ProfileFileTest, ABatchReadsTheFileOnceAndReplacesItOnceWithEveryWrite) {
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "old", "T.INI"));
  const int replacements = ReplacementsDuring(Path().parent_path(), "T.INI", [&] {
    // The batch reads the file once at its start; its reads and writes stay in memory until
    // Commit, which still keeps OTHER, written to the file in the meantime.
    const auto batch = files.BeginBatch("T.INI");
    const auto read = [&](std::string_view key) { return batch->GetPrivateProfileString("S", key, "", 80, "T.INI"); };
    EXPECT_EQ(read("K"), "old");
    // Another program saves meanwhile: the batch has read its file already, and keeps the other key.
    std::ofstream(Path(), std::ios::binary) << "[S]\r\nK=behind\r\nOTHER=theirs\r\n";
    EXPECT_EQ(read("K"), "old") << "read once";
    // 31 writes, K0 to K30, all expected to land with a single replacement.
    for (int i = 0; i < 31; ++i)
      EXPECT_TRUE(batch->WritePrivateProfileString("S", std::string("K").append(std::to_string(i)),
                                                   std::string("v").append(std::to_string(i)), "T.INI"));
    EXPECT_EQ(read("K30"), "v30") << "reads see the writes";
    EXPECT_EQ(Read("K30"), "<default>") << "the file itself waits for the commit";
    EXPECT_EQ(batch->Commit(), std::error_code());
  });
  // The ofstream's close counts once and the commit's rename once; the 31 writes add nothing.
  EXPECT_EQ(replacements, 2) << "the other program's write and one replacement of ours";
  EXPECT_EQ(Read("K30"), "v30");
  EXPECT_EQ(Read("OTHER"), "theirs");
}

TEST_F(ProfileFileTest, ABatchThatCannotBeWrittenChangesNoKeyAndSaysWhy) {
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "kept", "T.INI"));
  const std::string before = testing_support::ReadText(Path());
  // A file-size limit makes the write fail part-way, as a full disk would.
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    const auto batch = files.BeginBatch("T.INI");
    for (int i = 0; i < 31; ++i)
      batch->WritePrivateProfileString("S", std::string("K").append(std::to_string(i)), std::string(70, 'x'), "T.INI");
    batch->WritePrivateProfileString("S", "K", "lost", "T.INI");
    const rlimit limit{static_cast<rlim_t>(before.size() + 100), static_cast<rlim_t>(before.size() + 100)};
    setrlimit(RLIMIT_FSIZE, &limit);
    _exit(batch->Commit() == std::errc::file_too_large ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the failure names its reason";
  // K is in the batch too, so keeping the old text byte for byte shows that no key reached the
  // file.
  EXPECT_EQ(testing_support::ReadText(Path()), before) << "all keys or none";

  fs::remove(Path());
  // A folder in the file's place makes the commit fail with is_a_directory.
  fs::create_directories(Path());
  const auto batch = files.BeginBatch("T.INI");
  batch->WritePrivateProfileString("S", "K", "v", "T.INI");
  EXPECT_EQ(batch->Commit(), std::errc::is_a_directory);
}

// Temporary names have the form .T.INI.lumari-<pid>-<number>; only a name recorded in the lock,
// whose file still has the recorded inode, may be removed, even names with this process's pid are
// kept.
TEST_F(ProfileFileTest, OnlyTheTemporaryFileThatAKilledWriterRecordedIsRemoved) {
  fs::create_directories(Path().parent_path());
  const fs::path here = Path().parent_path();
  // Files of the user's that look like ours: kept, whoever made them and whatever runs.
  const std::vector<std::string> users = {".T.INI.backup",
                                          ".T.INI.abcdef",
                                          "T.INI.bak",
                                          ".T.INI.lumari-99999-000001",
                                          ".T.INI.lumari-99999-abcdef",
                                          ".T.INI.lumari-" + std::to_string(getpid()) + "-123456"};
  for (const std::string& name : users) std::ofstream(here / name) << "user's";
  // A writer killed between naming its temporary file and the rename: the record names it.
  std::ofstream(here / ".T.INI.lumari-1-000002") << "[S]\r\nK=left\r\n";
  struct stat left {};
  ASSERT_EQ(::stat((here / ".T.INI.lumari-1-000002").c_str(), &left), 0);
  {
    // The record is written under the lock and the lock is released at the end of the block, so
    // the next write can take it.
    FileLock lock(Path());
    ASSERT_TRUE(lock.locked());
    lock.RecordTemporary(".T.INI.lumari-1-000002", left.st_ino);
  }
  // This write is expected to remove the recorded file while the user's look-alikes stay.
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "v", "T.INI"));
  for (const std::string& name : users) EXPECT_TRUE(fs::exists(here / name)) << name;
  EXPECT_FALSE(fs::exists(here / ".T.INI.lumari-1-000002")) << "the recorded file of the killed writer";

  // A record whose file has since been replaced by another of the same name: that one is kept.
  // The record holds the inode of a file that still exists, so the new file cannot have been
  // given it again (the removed file's inode may well be).
  std::ofstream(here / ".T.INI.lumari-1-000003") << "user's";
  struct stat elsewhere {};
  ASSERT_EQ(::stat((here / "T.INI.bak").c_str(), &elsewhere), 0);
  {
    FileLock lock(Path());
    // Records the inode of T.INI.bak, a file that still exists, so it cannot match the file now
    // named .T.INI.lumari-1-000003.
    lock.RecordTemporary(".T.INI.lumari-1-000003", elsewhere.st_ino);
  }
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "w", "T.INI"));
  EXPECT_TRUE(fs::exists(here / ".T.INI.lumari-1-000003"));
}

TEST_F(ProfileFileTest, AWriterWaitsABoundedTimeForAnotherThatHoldsTheLock) {
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "kept", "T.INI"));
  // flock locks belong to the open file description, so this second open holds the lock against
  // the service's own open even inside one process.
  const int other = ::open((Path().parent_path() / ".T.INI.lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_EQ(::flock(other, LOCK_EX), 0);
  const auto batch = files.BeginBatch("T.INI");
  batch->WritePrivateProfileString("S", "K", "new", "T.INI");
  // Commit waits a bounded time and gives up with kLockedByAnother, leaving the file unchanged.
  EXPECT_EQ(batch->Commit(), FileError::kLockedByAnother);
  EXPECT_EQ(Read("K"), "kept");
  ::close(other);
  batch->WritePrivateProfileString("S", "K", "new", "T.INI");
  EXPECT_EQ(batch->Commit(), std::error_code()) << "once the other program is done";
  EXPECT_EQ(Read("K"), "new");
}

TEST_F(ProfileFileTest, ANewFileHonoursTheUmaskAndAReplacedOneKeepsItsMode) {
  // Under umask 077 the new file must come out as 0600; a replaced file must keep the 0640 set on
  // it, although it is a new inode.
  const mode_t old = ::umask(077);
  const bool written = files.WritePrivateProfileString("S", "K", "v", "T.INI");
  ::umask(old);
  ASSERT_TRUE(written);
  struct stat st {};
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  fs::permissions(Path(), static_cast<fs::perms>(0640));
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "w", "T.INI"));
  ASSERT_EQ(::stat(Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(ProfileFileTest, ALinkThatNamesNoFileYetIsWrittenThroughAndStaysALink) {
  fs::create_directories(Path().parent_path());
  // The relative target resolves against the link's folder, to dir/real/T.INI, whose folder does
  // not exist yet and must be made by the write.
  fs::create_symlink("../real/T.INI", Path());
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "v", "T.INI"));
  EXPECT_TRUE(fs::is_symlink(Path()));
  EXPECT_EQ(testing_support::ReadText(dir / "real" / "T.INI"), "[S]\r\nK=v\r\n");
  EXPECT_EQ(Read("K"), "v");
}

TEST_F(ProfileFileTest, AFolderLinkThatNamesNoFolderYetIsFollowedAndItsFolderMade) {
  // The config folder is itself a link to dir/elsewhere/settings, which does not exist yet; the
  // write must create it and leave the link in place.
  fs::create_symlink("elsewhere/settings", Path().parent_path());
  ASSERT_TRUE(files.WritePrivateProfileString("S", "K", "v", "T.INI"));
  EXPECT_TRUE(fs::is_symlink(Path().parent_path()));
  EXPECT_EQ(testing_support::ReadText(dir / "elsewhere" / "settings" / "T.INI"), "[S]\r\nK=v\r\n");
}

// A save that fails names what stood in the way: the file, its lock file or a folder.
TEST_F(ProfileFileTest, AFailedCommitNamesTheFileOrFolderItIsAbout) {
  // spoil makes the commit fail; reason is the expected error and about is the path faultPath must
  // name.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::error_code reason;
    fs::path about;
  };
  const fs::path settings = Path().parent_path();
  const std::vector<Case> cases = {
      {"a folder in the lock file's place", [&] { fs::create_directories(settings / ".T.INI.lock"); },
       std::make_error_code(std::errc::is_a_directory), settings / ".T.INI.lock"},
      {"a folder in the file's place", [&] { fs::create_directories(Path()); },
       std::make_error_code(std::errc::is_a_directory), Path()},
      {"a folder where no lock file can be made",
       [&] { fs::permissions(settings, fs::perms::owner_read | fs::perms::owner_exec); },
       std::make_error_code(std::errc::permission_denied), settings},
      {"a file in the folder's place",
       [&] {
         // The folder is replaced by a regular file, so every path below it gives ENOTDIR.
         fs::remove_all(settings);
         std::ofstream(settings) << "x";
       },
       std::make_error_code(std::errc::not_a_directory), settings},
  };
  // As an ordinary user: under root, in a child that has become "nobody", owner of the folder.
  constexpr uid_t kNobody = 65534;
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    fs::remove_all(settings);
    fs::create_directories(settings);
    c.spoil();
    if (root) {
      // Gives nobody the test folder and the settings path, so permission bits, not root's
      // privileges, decide each case.
      ASSERT_EQ(::chown(dir.c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::lchown(settings.c_str(), kNobody, kNobody), 0) << c.what;
    }
    const pid_t child = root ? fork() : 0;
    if (child == 0) {
      // setgid must come before setuid, since once the uid is dropped the gid can no longer be
      // changed; exit code 2 marks that step failing.
      if (root && (setgid(kNobody) != 0 || setuid(kNobody) != 0)) _exit(2);
      const auto batch = files.BeginBatch("T.INI");
      batch->WritePrivateProfileString("S", "K", "v", "T.INI");
      const bool named = batch->Commit() == c.reason && batch->faultPath() == c.about.string();
      if (root) _exit(named ? 0 : 1);
      EXPECT_TRUE(named) << c.what << ": " << batch->faultPath();
      // Without root the case ran in this process, so there is no child to wait for.
      continue;
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
    ::chmod(settings.c_str(), 0700);
  }
}

// What cannot be a settings file is read as none, at once, and never replaced.
TEST_F(ProfileFileTest, WhatIsNotARegularFileOrIsTooLargeReadsAsNoneWithItsReason) {
  fs::create_directories(Path().parent_path());
  struct Case {
    const char* what;
    std::function<void()> make;
    std::error_code reason;
  };
  // A pipe without a writer would block a read, /dev/zero never ends, a link to itself gives
  // ELOOP, and 64 << 30 bytes is 64 GiB made sparse so it takes little disk.
  const std::vector<Case> cases = {
      {"a pipe that nobody writes", [&] { ASSERT_EQ(mkfifo(Path().c_str(), 0600), 0); }, FileError::kNotRegularFile},
      {"a link to a device", [&] { fs::create_symlink("/dev/zero", Path()); }, FileError::kNotRegularFile},
      {"a link that loops", [&] { fs::create_symlink("T.INI", Path()); },
       std::make_error_code(std::errc::too_many_symbolic_link_levels)},
      {"a sparse file of 64 GB",
       [&] {
         std::ofstream(Path()) << "[S]\nK=v\n";
         fs::resize_file(Path(), std::uintmax_t{64} << 30);
       },
       FileError::kTooLarge},
  };
  for (const Case& c : cases) {
    fs::remove(Path());
    c.make();
    const auto batch = files.BeginBatch("T.INI");
    // The reason is known at BeginBatch; reads then give the default, and Commit returns the same
    // reason without replacing anything.
    EXPECT_EQ(batch->readError(), c.reason) << c.what;
    EXPECT_EQ(batch->GetPrivateProfileString("S", "K", "<default>", 80, "T.INI"), "<default>") << c.what;
    batch->WritePrivateProfileString("S", "K", "w", "T.INI");
    EXPECT_EQ(batch->Commit(), c.reason) << c.what;
  }
  fs::remove(Path());
  // A large file of comments is still a settings file.
  std::string comments;
  // 100000 lines of 46 bytes make about 4.6 MB, yet the file must still be read.
  for (int i = 0; i < 100000; ++i) comments += "; a comment line of the user's, kept as it is\n";
  std::ofstream(Path()) << comments << "[S]\nK=found\n";
  EXPECT_EQ(Read("K"), "found");
}

// Two batches held at once, one inside the other, on two files: each lands in its own file.
TEST_F(ProfileFileTest, BatchesOnTwoFilesHeldAtOnceEachKeepTheirWrites) {
  // The inner batch is begun from the outer one but on U.INI; its read of T.INI sees the disk, not
  // the outer batch's pending write.
  const auto outer = files.BeginBatch("T.INI");
  outer->WritePrivateProfileString("S", "K", "outer", "T.INI");
  {
    const auto inner = outer->BeginBatch("U.INI");
    inner->WritePrivateProfileString("S", "K", "inner", "U.INI");
    EXPECT_EQ(inner->GetPrivateProfileString("S", "K", "", 80, "T.INI"), "") << "the outer write is not on disk yet";
    EXPECT_EQ(inner->Commit(), std::error_code());
  }
  EXPECT_EQ(outer->Commit(), std::error_code());
  EXPECT_EQ(Read("K"), "outer");
  EXPECT_EQ(files.GetPrivateProfileString("S", "K", "", 80, "U.INI"), "inner");
}

}  // namespace
}  // namespace lumari
