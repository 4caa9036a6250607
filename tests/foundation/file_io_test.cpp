#include "foundation/file_io.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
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

// A writer that dies mid-write (here: killed by the file-size limit) leaves its
// temporary file; the next write of the same target takes it away, and only
// the temporary files of that target that no writer holds.
TEST_F(FileIoTest, NextWriteRemovesTemporaryFilesLeftByACrash) {
  const fs::path target = dir_ / "export.xls";
  ASSERT_TRUE(WriteWholeFile(target, "old"));
  for (int crash = 0; crash < 3; ++crash) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      rlimit noCore{0, 0};
      ::setrlimit(RLIMIT_CORE, &noCore);
      rlimit limit{64 * 1024, 64 * 1024};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      WriteWholeFile(target, std::string(1 << 20, 'x'));
      ::_exit(0);  // not reached: SIGXFSZ ends the writer halfway
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << status;
    // Each crash leaves one half-written file; the next writer took away the one before.
    const std::set<std::string> left = Names(dir_);
    ASSERT_EQ(left.size(), 2u);
    for (const std::string& name : left) {
      if (name != "export.xls") {
        EXPECT_EQ(name.rfind(".export.xls.tmp-", 0), 0u) << name;
        EXPECT_EQ(name.size(), std::string(".export.xls.tmp-").size() + 8) << name;
      }
    }
  }
  EXPECT_EQ(ReadWholeFile(target), "old");

  // Files that only look alike, and a temporary file a live writer holds, stay.
  const std::string kept[] = {".export.xls.tmp-0123", ".export.xls.tmp-0123abcg", ".export.xls.tmp-0123ABCD",
                              ".export.xls.tmp-0123abcde", ".other.xls.tmp-0123abcd", "export.xls.tmp-0123abcd",
                              ".export.xls.tmp123456"};
  for (const std::string& name : kept) ASSERT_TRUE(WriteWholeFile(dir_ / name, "keep"));
  const fs::path held = dir_ / ".export.xls.tmp-000000ff";
  const int heldFd = ::open(held.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
  ASSERT_GE(heldFd, 0);
  ASSERT_EQ(::flock(heldFd, LOCK_EX), 0);
  // A link with the right name is not followed, and not taken away.
  fs::create_symlink(dir_ / "elsewhere", dir_ / ".export.xls.tmp-00000011");

  ASSERT_TRUE(WriteWholeFile(target, "new"));
  EXPECT_EQ(ReadWholeFile(target), "new");
  std::set<std::string> expected(std::begin(kept), std::end(kept));
  expected.insert({"export.xls", held.filename().string(), ".export.xls.tmp-00000011"});
  EXPECT_EQ(Names(dir_), expected);
  ::close(heldFd);
  ASSERT_TRUE(WriteWholeFile(target, "newer"));
  expected.erase(held.filename().string());
  EXPECT_EQ(Names(dir_), expected);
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

