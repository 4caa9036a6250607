#include "foundation/file_io.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

namespace zentrova {
namespace {

namespace fs = std::filesystem;

class FileIoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zentrova_file_io_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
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

}  // namespace
}  // namespace zentrova
