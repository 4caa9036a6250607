#include "foundation/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = test_support::FreshTestFolder("zentrova_file_io_");
  }
  void TearDown() override {
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(FileIoTest, WritesAndReadsBytesExactly) {
  const std::string bytes("a\r\n\0\xBF\xEC", 6);
  ASSERT_TRUE(WriteWholeFile(dir_ / "f.txt", bytes));
  EXPECT_EQ(ReadWholeFile(dir_ / "f.txt"), bytes);
  ASSERT_TRUE(WriteWholeFile(dir_ / "f.txt", ""));
  EXPECT_EQ(ReadWholeFile(dir_ / "f.txt"), std::string());
  // Nothing but the target is left in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
}

TEST_F(FileIoTest, MissingFileIsNotEmpty) {
  EXPECT_FALSE(ReadWholeFile(dir_ / "missing.txt").has_value());
  EXPECT_FALSE(ReadWholeFile(dir_).has_value());
}

TEST_F(FileIoTest, FailedWriteKeepsOldFileAndSaysWhy) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "f.txt", "old"));
  if (::geteuid() == 0) {
    // Root ignores folder permissions; a missing folder fails for everyone.
    std::string error;
    EXPECT_FALSE(WriteWholeFile(dir_ / "no" / "f.txt", "new", &error));
    EXPECT_FALSE(error.empty());
  } else {
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(WriteWholeFile(dir_ / "f.txt", "new", &error));
    EXPECT_FALSE(error.empty());
    fs::permissions(dir_, fs::perms::owner_all);
  }
  EXPECT_EQ(ReadWholeFile(dir_ / "f.txt"), "old");
}

TEST_F(FileIoTest, ModeIsApplied) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "secret.cfg", "key=1", nullptr, 0600));
  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "secret.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

std::set<std::string> Names(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// The eight digits that end a temporary file's name: the writer's process id and a number of its own.
std::string TempDigits(pid_t pid, unsigned number) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%06x%02x", static_cast<unsigned>(pid), number);
  return digits;
}

// A temporary file's name as a writer of process `pid` makes it.
std::string TempNameOf(const std::string& target, pid_t pid, unsigned number) {
  return "." + target + ".tmp-" + TempDigits(pid, number);
}

// Whether `name` is a temporary file's name that a writer of process `pid` makes for `target`.
bool IsTempNameOf(const std::string& name, const std::string& target, pid_t pid) {
  const std::string made = TempNameOf(target, pid, 0);
  return name.size() == made.size() && name.compare(0, made.size() - 2, made, 0, made.size() - 2) == 0;
}

// A process that has ended and been reaped: the system knows its id no more.
pid_t GoneProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  int status = 0;
  ::waitpid(child, &status, 0);
  return child;
}

// A child that runs until the fixture ends it.
class RunningChild {
 public:
  RunningChild() {
    if (::pipe(pipe_) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(pipe_[1]);
      char byte;
      while (::read(pipe_[0], &byte, 1) < 0) {
      }
      ::_exit(0);
    }
    ::close(pipe_[0]);
  }
  ~RunningChild() {
    ::close(pipe_[1]);  // the child reads the end of the pipe and ends
    int status = 0;
    if (pid_ > 0) ::waitpid(pid_, &status, 0);
  }
  pid_t pid() const { return pid_; }

 private:
  int pipe_[2] = {-1, -1};
  pid_t pid_ = -1;
};

// Writers that die mid-write (here: killed by the file-size limit) leave their temporary files,
// each of its own target as subscription records are named by the second; the first write of the
// next process into the folder takes them away, whatever target it writes.
TEST_F(FileIoTest, TheNextProcessesFirstWriteRemovesTemporaryFilesLeftByCrashes) {
  for (int crash = 0; crash < 3; ++crash) {
    const std::string target = "2026-12-13 18-00-0" + std::to_string(crash) + ".txt";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      rlimit limit{64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      WriteWholeFile(dir_ / target, std::string(1 << 20, 'x'));
      ::_exit(0);  // not reached: SIGXFSZ ends the writer halfway
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // Each crash leaves one half-written file named by its writer; each writer took away the one before.
    const std::set<std::string> left = Names(dir_);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(IsTempNameOf(*left.begin(), target, child)) << *left.begin();
  }
  ASSERT_TRUE(WriteWholeFile(dir_ / "export.xls", "new"));
  EXPECT_EQ(Names(dir_), std::set<std::string>{"export.xls"});
}

// Only files of the temporary name's shape whose writer the system no longer knows and whose lock
// is free are removed: never one of a live process (this one, a running child), one a writer
// holds, or anything of another name or kind.
TEST_F(FileIoTest, OnlyTemporaryFilesOfGoneWritersAreRemoved) {
  const pid_t gone = GoneProcess();
  ASSERT_GT(gone, 0);
  const RunningChild running;
  ASSERT_GT(running.pid(), 0);
  struct Fixture {
    std::string name;
    bool removed;
  };
  ASSERT_NE(running.pid(), gone);
  const std::string goneDigits = TempDigits(gone, 0x3c);
  const Fixture files[] = {
      {TempNameOf("export.xls", gone, 0), true},
      {TempNameOf("2026-12-13 18-00-01.txt", gone, 0xff), true},
      {TempNameOf("a", gone, 0x10), true},
      {TempNameOf("export.xls", ::getpid(), 0xfe), false},
      {TempNameOf("other.txt", running.pid(), 0x01), false},
      {TempNameOf("x", 0, 0xab), false},
      {"export.xls.tmp-" + goneDigits, false},
      {".tmp-" + goneDigits, false},
      {".export.xls.tmp" + goneDigits, false},
      {".export.xls.tmp-" + goneDigits.substr(1), false},
      {".export.xls.tmp-" + goneDigits + "0", false},
      {".export.xls.tmp-" + goneDigits + ".txt", false},
      {".export.xls.TMP-" + goneDigits, false},
      {".export.xls.tmp-0000zz3c", false},
      {"export.xls", false},
  };
  for (const Fixture& f : files) ASSERT_TRUE(std::ofstream(dir_ / f.name) << "left") << f.name;
  // Not a file, or a file a writer holds: kept although the name's process is gone.
  const std::string held = TempNameOf("held.xls", gone, 1), link = TempNameOf("link.xls", gone, 2),
                    folder = TempNameOf("folder", gone, 3);
  const int heldFd = ::open((dir_ / held).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  fs::create_symlink(dir_ / "export.xls", dir_ / link);
  fs::create_directory(dir_ / folder);

  ASSERT_TRUE(WriteWholeFile(dir_ / "new.txt", "new"));
  std::set<std::string> expected{"new.txt", held, link, folder};
  for (const Fixture& f : files) {
    if (!f.removed) expected.insert(f.name);
  }
  EXPECT_EQ(Names(dir_), expected);
  EXPECT_EQ(ReadWholeFile(dir_ / "export.xls"), "left");
  ::close(heldFd);
}

// A file another process is writing is kept by a write of ours into its folder, and lands whole.
TEST_F(FileIoTest, AWriteInAnotherProcessLeavesALiveWritersTemporaryFile) {
  AtomicFileWriter writer(dir_ / "export.xls");
  ASSERT_TRUE(writer.ok());
  ASSERT_TRUE(writer.Append("rows"));
  const std::set<std::string> writing = Names(dir_);
  ASSERT_EQ(writing.size(), 1u);
  EXPECT_TRUE(IsTempNameOf(*writing.begin(), "export.xls", ::getpid())) << *writing.begin();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(WriteWholeFile(dir_ / "record.txt", "r") ? 0 : 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  std::set<std::string> expected = writing;
  expected.insert("record.txt");
  EXPECT_EQ(Names(dir_), expected);
  ASSERT_TRUE(writer.Commit());
  EXPECT_EQ(ReadWholeFile(dir_ / "export.xls"), "rows");
}

// A FIFO (or device) in the place of a file is refused without being read, so
// nobody waits for a writer that never comes; a limit refuses longer files.
TEST_F(FileIoTest, ReadsOnlyRegularFilesWithinTheirLimit) {
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(ReadWholeFile(fifo).has_value());
  EXPECT_FALSE(ReadWholeText(fifo).has_value());
  ASSERT_TRUE(WriteWholeFile(dir_ / "f", std::string(100, 'a')));
  EXPECT_TRUE(ReadWholeFile(dir_ / "f", 100).has_value());
  EXPECT_FALSE(ReadWholeFile(dir_ / "f", 99).has_value());
}

// The temporary name is the target's and 14 bytes more: a 241-byte name still fits the file system's 255.
TEST_F(FileIoTest, LongNamesLeaveRoomForTheTemporaryName) {
  const fs::path target = dir_ / std::string(241, 'n');
  std::string error;
  ASSERT_TRUE(WriteWholeFile(target, "x", &error)) << error;
  EXPECT_EQ(ReadWholeFile(target), "x");
  ASSERT_TRUE(WriteWholeFile(target, "y", &error)) << error;
  EXPECT_EQ(Names(dir_).size(), 1u);
}

TEST_F(FileIoTest, ATextEndsAtItsFirstZeroByte) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "t", std::string("a\r\nb\0c\r\n", 8)));
  EXPECT_EQ(ReadWholeText(dir_ / "t"), "a\r\nb");
  ASSERT_TRUE(WriteWholeFile(dir_ / "z", std::string("\0abc", 4)));
  EXPECT_EQ(ReadWholeText(dir_ / "z"), "");
  EXPECT_FALSE(ReadWholeText(dir_ / "missing").has_value());
}

TEST_F(FileIoTest, PiecewiseWriteLandsWholeOrNotAtAll) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "f.bin", "old"));
  // Pieces of every size, some larger than the step the synced write goes out in.
  std::string expected;
  for (WriteDurability durability : {WriteDurability::kSynced, WriteDurability::kScratch}) {
    expected.clear();
    AtomicFileWriter writer(dir_ / "f.bin", 0644, durability);
    ASSERT_TRUE(writer.ok());
    for (size_t size : {size_t{0}, size_t{1}, size_t{5} << 20, size_t{3}, size_t{9} << 20}) {
      std::string piece(size, static_cast<char>('a' + expected.size() % 26));
      ASSERT_TRUE(writer.Append(piece));
      expected += piece;
    }
    ASSERT_TRUE(writer.Commit());
    EXPECT_EQ(ReadWholeFile(dir_ / "f.bin"), expected);
  }
  {
    // A writer dropped before its commit leaves the file as it was, and no temporary file.
    AtomicFileWriter writer(dir_ / "f.bin");
    ASSERT_TRUE(writer.Append("new"));
  }
  EXPECT_EQ(ReadWholeFile(dir_ / "f.bin"), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);
  // A writer whose folder is missing refuses every piece and says why.
  AtomicFileWriter nowhere(dir_ / "no" / "f.bin");
  EXPECT_FALSE(nowhere.ok());
  EXPECT_FALSE(nowhere.Append("x"));
  std::string error;
  EXPECT_FALSE(nowhere.Commit(&error));
  EXPECT_FALSE(error.empty());
}

TEST_F(FileIoTest, RemovalTakesTheName) {
  ASSERT_TRUE(WriteWholeFile(dir_ / "big.bin", std::string(3 << 20, 'b')));
  EXPECT_TRUE(RemoveFile(dir_ / "big.bin"));
  EXPECT_FALSE(fs::exists(dir_ / "big.bin"));
  EXPECT_FALSE(RemoveFile(dir_ / "big.bin"));  // nothing left to remove
  // A link is removed, never what it leads to.
  ASSERT_TRUE(WriteWholeFile(dir_ / "kept.txt", "kept"));
  fs::create_symlink(dir_ / "kept.txt", dir_ / "link");
  EXPECT_TRUE(RemoveFile(dir_ / "link"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "link")));
  EXPECT_EQ(ReadWholeFile(dir_ / "kept.txt"), "kept");
}

}  // namespace
}  // namespace zentrova

