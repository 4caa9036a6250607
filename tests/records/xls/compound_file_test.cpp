#include "records/xls/compound_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace zentrova {
namespace {

std::string Pattern(size_t size) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return s;
}

void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
}

TEST(CompoundFile, RoundTripsStreamsOfEverySize) {
  // Small streams are padded to 4096 bytes; the largest needs extra sector-table sectors.
  for (size_t size : {size_t{0}, size_t{100}, size_t{4096}, size_t{4097}, size_t{65536 * 8 + 3},
                      size_t{7143424}, size_t{9000000}}) {
    std::string stream = Pattern(size);
    std::string file = BuildCompoundFile("Workbook", stream);
    EXPECT_EQ(file.size() % 512, 0u);
    EXPECT_EQ(file.size(), CompoundFileSize(size)) << size;
    // Built in place around the stream, the same bytes.
    std::string in_place(kCompoundHeaderSize, 'h');
    in_place += stream;
    FinishCompoundFile(in_place, "Workbook");
    EXPECT_TRUE(in_place == file) << size;
    std::optional<std::string> back = ReadCompoundStream(file, "Workbook");
    ASSERT_TRUE(back) << size;
    std::string expected = stream;
    if (expected.size() < 4096) expected.resize(4096, '\0');
    EXPECT_TRUE(*back == expected) << size;
    EXPECT_FALSE(ReadCompoundStream(file, "Book")) << size;
  }
}

// A stream whose sectors follow one another comes back as a view into the
// file; one whose chain jumps about, as a copy: the same bytes either way.
TEST(CompoundFile, GivesAStreamLaidOutInOrderWithoutACopy) {
  const std::string stream = Pattern(20000);  // sectors 0 to 39, then the directory and the FAT
  const std::string file = BuildCompoundFile("Workbook", stream);
  std::string copy;
  std::optional<std::string_view> view = ReadCompoundStreamView(file, "Workbook", copy);
  ASSERT_TRUE(view);
  EXPECT_TRUE(*view == stream);
  EXPECT_TRUE(view->data() >= file.data() && view->data() + view->size() <= file.data() + file.size());

  // Sectors 1 and 2 trade places, and the chain runs 0, 2, 1, 3 ...
  std::string jumps = file;
  const size_t fat = 512 * (1 + 40 + 1);
  std::swap_ranges(jumps.begin() + 512 * 2, jumps.begin() + 512 * 3, jumps.begin() + 512 * 3);
  Put32(jumps, fat + 0, 2);
  Put32(jumps, fat + 4 * 2, 1);
  Put32(jumps, fat + 4 * 1, 3);
  view = ReadCompoundStreamView(jumps, "Workbook", copy);
  ASSERT_TRUE(view);
  EXPECT_TRUE(*view == stream);
  EXPECT_EQ(view->data(), copy.data());
  EXPECT_EQ(ReadCompoundStream(jumps, "Workbook"), stream);
}

TEST(CompoundFile, RefusesDamagedContainers) {
  const std::string good = BuildCompoundFile("Workbook", Pattern(20000));
  std::string loop = good;
  Put32(loop, 512 * (1 + 40 + 1), 0);  // first FAT sector: sector 0 → sector 0
  std::string far_dir = good;
  Put32(far_dir, 48, 0x00FFFFFF);
  std::string huge_size = good;
  Put32(huge_size, 512 * (1 + 40) + 128 + 120, 0x7FFFFFF0);  // the stream's size in its directory entry
  std::string bad_shift = good;
  bad_shift[30] = 20;
  const std::string cases[] = {"", "not a compound file", good.substr(0, 511), good.substr(0, 2048),
                               loop, far_dir, huge_size, bad_shift};
  for (const std::string& c : cases) EXPECT_FALSE(ReadCompoundStream(c, "Workbook")) << c.size();
}

TEST(CompoundFile, SignatureIsTheFirstEightBytes) {
  const std::string good = BuildCompoundFile("Workbook", "x");
  std::string changed = good;
  changed[7] = 0;
  const struct {
    std::string bytes;
    bool expected;
  } cases[] = {{good, true}, {good.substr(0, 8), true}, {good.substr(0, 7), false},
               {changed, false}, {"", false}, {"not a compound file", false}};
  for (const auto& c : cases) EXPECT_EQ(HasCompoundFileSignature(c.bytes), c.expected) << c.bytes.size();
}

}  // namespace
}  // namespace zentrova
