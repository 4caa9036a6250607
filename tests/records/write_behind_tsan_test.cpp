// Pieces written on a thread of their own while the next is built.
#include "records/write_behind.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <string>

#include "foundation/file_io.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::TempDir;

TEST(WriteBehind, PiecesLandInOrderAndBuffersComeBackFullSize) {
  const TempDir dir;
  AtomicFileWriter file(dir / "out.bin");
  ASSERT_TRUE(file.ok());
  WriteBehind behind(file);
  std::string buffer(4096, '\0');
  std::string expected;
  for (int piece = 0; piece < 300; ++piece) {
    const size_t used = static_cast<size_t>(piece * 37) % buffer.size();
    for (size_t i = 0; i < used; ++i) buffer[i] = static_cast<char>('a' + (piece + i) % 26);
    expected.append(buffer, 0, used);
    ASSERT_TRUE(behind.Hand(buffer, used));
    ASSERT_GE(buffer.size(), 4096u);
  }
  ASSERT_TRUE(behind.Finish());
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadWholeFile(dir / "out.bin"), expected);
}

TEST(WriteBehind, AFailedPieceStopsTheWriteAndKeepsTheOldFile) {
  const TempDir dir;
  ASSERT_TRUE(WriteWholeFile(dir / "out.bin", "old"));
  // Files may grow to 64 KiB only; past it a write fails (EFBIG) instead of ending the process.
  struct sigaction ignore {}, old {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGXFSZ, &ignore, &old), 0);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small{64 * 1024, before.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  bool handed = true;
  bool finished = true;
  bool committed = true;
  {
    AtomicFileWriter file(dir / "out.bin");
    WriteBehind behind(file);
    std::string buffer(32 * 1024, 'x');
    for (int piece = 0; piece < 20 && handed; ++piece) handed = behind.Hand(buffer, buffer.size());
    finished = behind.Finish();
    committed = file.Commit();
  }
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::sigaction(SIGXFSZ, &old, nullptr);
  EXPECT_FALSE(finished);
  EXPECT_FALSE(committed);
  EXPECT_EQ(ReadWholeFile(dir / "out.bin"), "old");
  (void)handed;  // the failure may show at a later piece or only at the end
}

}  // namespace
}  // namespace zentrova
