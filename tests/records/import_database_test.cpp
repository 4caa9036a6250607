/*
 * Pins down the staging file that ImportDatabase writes and reads. The file opens with a 1340-byte
 * template: a 116-byte header and seventeen 72-byte field descriptors. Fixed 8708-byte records
 * follow, each a 4-byte serial then seventeen 512-byte text fields. Each fixture test writes a
 * fresh template, opens it for writing or reading, and checks both the API's answers and the raw
 * bytes through little-endian reads. Cases cover header counts and serials, Clear, cutting text at
 * the field width, malformed or short files, records written in batches, file stamps, and writes
 * that fail under a file size limit.
 */
#include "records/import_database.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>

#include "engine/result_columns.h"
#include "foundation/file_io.h"
#include "records/xls/little_endian.h"
#include "xls/xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;
using xls_test::TempDir;

// Reads the four bytes at the offset as little-endian and makes them signed, so a negative count
// in the header compares as a negative int.
int32_t At32(const std::string& bytes, size_t at) { return static_cast<int32_t>(little_endian::Get32(bytes, at)); }

// A file that cannot be read gives an empty string here, so the checks that follow fail on size or
// content.
std::string FileBytes(const std::filesystem::path& path) { return ReadWholeFile(path).value_or(std::string()); }

TEST(ImportDatabaseTemplate, HeaderAndDescriptorsAreTheStagingLayout) {
  const std::string bytes = ImportDatabase::TemplateBytes();
  // 1340 is the 116-byte header plus 17 descriptors of 72 bytes each.
  ASSERT_EQ(bytes.size(), 1340u);
  EXPECT_EQ(bytes.substr(0, 4), "WZQJ");
  EXPECT_EQ(bytes.substr(4, 4), std::string("\x00\x00\x01\x00", 4));
  EXPECT_EQ(At32(bytes, 16), 0);      // records
  EXPECT_EQ(At32(bytes, 20), 1);      // next serial
  // 8708 is the 4-byte serial plus 17 fields of 512 bytes.
  EXPECT_EQ(At32(bytes, 24), 8708);   // record size
  // Bytes 28 through 111 stay zero; the field count is the header's last word, at 112.
  EXPECT_EQ(bytes.substr(28, 84), std::string(84, '\0'));
  EXPECT_EQ(At32(bytes, 112), 17);
  const std::vector<std::string> titles = ResultColumnTitles();
  for (size_t i = 0; i < 17; ++i) {
    // Descriptor i starts at 116 + 72 × i, so the third descriptor, i = 2, is at 260.
    const size_t at = 116 + 72 * i;
    // The name takes 20 bytes: the column title, then zero padding to the end.
    std::string name = bytes.substr(at, 20);
    EXPECT_EQ(name.substr(0, titles[i].size()), titles[i]) << i;
    EXPECT_EQ(name.substr(titles[i].size()), std::string(20 - titles[i].size(), '\0')) << i;
    // Every descriptor carries the type code 10.
    EXPECT_EQ(At32(bytes, at + 20), 10) << i;
    // Each field's offset inside a record skips the 4-byte serial: field 2 starts at 4 + 1024 =
    // 1028.
    EXPECT_EQ(At32(bytes, at + 24), static_cast<int32_t>(4 + 512 * i)) << i;
    EXPECT_EQ(At32(bytes, at + 28), 512) << i;
    EXPECT_EQ(bytes.substr(at + 32, 40), std::string(40, '\0')) << i;
  }
}

// Each test starts from a freshly written template file, so no test sees records that another test
// left behind.
class ImportDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(WriteWholeFile(path_, ImportDatabase::TemplateBytes())); }
  TempDir dir_;
  // path_ is built from dir_, so dir_ must be declared first; members are initialised in
  // declaration order.
  std::filesystem::path path_ = dir_ / "json.zqj";
};

TEST_F(ImportDatabaseTest, AddedRecordsUpdateTheHeaderAndCarryTheirSerials) {
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  EXPECT_EQ(db.FieldCount(), 17);
  // FieldName counts from one: name 3 belongs to the field stored at 4 + 512 × 2, and 18 is past
  // the seventeen fields, so it gives an empty name.
  EXPECT_EQ(db.FieldName(3), G("快递单号"));
  EXPECT_EQ(db.FieldName(18), "");
  EXPECT_EQ(db.FieldType("STATE"), ImportDatabase::kTextField);  // ASCII case ignored
  // An unknown name gives type 0 rather than failing.
  EXPECT_EQ(db.FieldType("nothing"), 0);
  // AddRecord starts a new current record, and the WriteText calls that follow fill that record.
  ASSERT_TRUE(db.AddRecord());
  ASSERT_TRUE(db.WriteText(G("快递单号"), "A1"));
  ASSERT_TRUE(db.AddRecord());
  ASSERT_TRUE(db.WriteText("State", "3"));
  db.Close();

  // The header's counts are on disk with the records.
  std::string bytes = FileBytes(path_);
  // Two records were added to a template whose next serial was 1, so the count is 2 and the next
  // serial is 3.
  EXPECT_EQ(At32(bytes, 16), 2);
  EXPECT_EQ(At32(bytes, 20), 3);
  ASSERT_EQ(bytes.size(), 1340u + 2 * 8708u);
  // The first record carries serial 1, and its third field, at 1340 + 4 + 1024, holds "A1"
  // followed by a zero.
  EXPECT_EQ(At32(bytes, 1340), 1);
  EXPECT_EQ(bytes.substr(1340 + 4 + 512 * 2, 3), std::string("A1\0", 3));
  EXPECT_EQ(At32(bytes, 1340 + 8708), 2);
  // "State" matched the field at index 15, so its text sits at 4 + 512 × 15 inside the second
  // record.
  EXPECT_EQ(bytes.substr(1340 + 8708 + 4 + 512 * 15, 2), std::string("3\0", 2));

  // Reopening for reading sets the first record as current.
  ASSERT_TRUE(db.Open(path_, false));
  EXPECT_EQ(db.RecordCount(), 2);
  EXPECT_EQ(db.CurrentSerial(), 1);
  EXPECT_EQ(db.ReadText(G("快递单号")), "A1");
  db.Skip();
  EXPECT_EQ(db.CurrentSerial(), 2);
  EXPECT_EQ(db.ReadText("state"), "3");
  // A field that was never written in this record reads as empty.
  EXPECT_EQ(db.ReadText(G("快递单号")), "");
  db.Skip();
  EXPECT_TRUE(db.AtEnd());
  // Skipping past the end is harmless and stays at the end.
  db.Skip();
  EXPECT_TRUE(db.AtEnd());
}

TEST_F(ImportDatabaseTest, ClearKeepsTheNextSerial) {
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  db.AddRecord();
  db.AddRecord();
  // Clear drops the records but not the next serial, so the record added afterwards gets 3, not 1.
  ASSERT_TRUE(db.Clear());
  EXPECT_EQ(db.RecordCount(), 0);
  db.AddRecord();
  EXPECT_EQ(db.CurrentSerial(), 3);
  db.Close();
  const std::string bytes = FileBytes(path_);
  // Only the one record added after Clear remains in the file, and the next serial has moved on to
  // 4.
  EXPECT_EQ(bytes.size(), 1340u + 8708u);
  EXPECT_EQ(At32(bytes, 16), 1);
  EXPECT_EQ(At32(bytes, 20), 4);
}

TEST_F(ImportDatabaseTest, LongTextsAreCutAtTheWidthNeverInsideACharacter) {
  struct Case {
    std::string text;
    std::string stored;  // the field's 512 bytes
    std::string read;
  };
  const std::string ascii600(600, 'a');
  // 511 ASCII bytes then two-byte characters: the 512th byte would be a lead byte.
  const std::string split = std::string(511, 'b') + G("中文中文");
  const std::string even = std::string(510, 'c') + G("中文");  // 514 bytes, the cut falls between characters
  // The stored column is the raw 512 bytes of the remark field at index 9. For example, 511 'b'
  // bytes followed by a two-byte character would put a lead byte at byte 512, so the cut falls at
  // 511 and a zero fills the last byte. 510 bytes plus two characters makes 514 bytes, so one
  // whole character fits. Exactly 512 bytes is stored with no terminator.
  const Case cases[] = {
      {ascii600, std::string(512, 'a'), std::string(512, 'a')},
      {split, std::string(511, 'b') + std::string(1, '\0'), std::string(511, 'b')},
      {even, std::string(510, 'c') + G("中"), std::string(510, 'c') + G("中")},
      {std::string(512, 'd'), std::string(512, 'd'), std::string(512, 'd')},
      {"short", std::string("short") + std::string(507, '\0'), "short"},
  };
  for (const Case& c : cases) {
    // Every case rewrites the template so that its single record is the first one in the file.
    ASSERT_TRUE(WriteWholeFile(path_, ImportDatabase::TemplateBytes()));
    ImportDatabase db;
    ASSERT_TRUE(db.Open(path_, true));
    db.AddRecord();
    db.WriteText(G("备注"), c.text);
    db.Close();
    const std::string bytes = FileBytes(path_);
    // The remark field of the first record starts at 1340 + 4 + 512 × 9 = 5952.
    EXPECT_EQ(bytes.substr(1340 + 4 + 512 * 9, 512), c.stored) << c.text.size();
    ASSERT_TRUE(db.Open(path_, false));
    EXPECT_EQ(db.ReadText(G("备注")), c.read) << c.text.size();
    db.Close();
  }
}

TEST_F(ImportDatabaseTest, AFullWidthFieldWithoutTerminatorReadsWhole) {
  // Written by hand as another writer would leave it: 512 bytes, no zero.
  std::string bytes = ImportDatabase::TemplateBytes();
  // The header claims one record and a next serial of 2, matching the one record appended by hand.
  little_endian::Put32(bytes, 16, 1);
  little_endian::Put32(bytes, 20, 2);
  std::string record(8708, '\0');
  little_endian::Put32(record, 0, 1);
  std::memset(record.data() + 4, 'z', 512);
  // The second field starts right after the first, so a read that ran past 512 bytes would pick up
  // "next".
  std::memcpy(record.data() + 4 + 512, "next", 4);
  ASSERT_TRUE(WriteWholeFile(path_, bytes + record));
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, false));
  // Reading stops at the field's width even when no zero ends the text.
  EXPECT_EQ(db.ReadText(G("序号")), std::string(512, 'z'));
  EXPECT_EQ(db.ReadText(G("查询时间")), "next");
}

TEST_F(ImportDatabaseTest, FieldsSharingBytesEachEndInZeros) {
  // A file whose second field starts inside the first: each text written
  // still ends in zeros to its field's width, over the other field's bytes.
  std::string bytes = ImportDatabase::TemplateBytes();
  // kHeaderSize plus one kDescriptorSize lands on the second descriptor, and +24 is its offset
  // word. Setting it to 104 makes field 1 start 100 bytes into field 0, which starts at byte 4.
  little_endian::Put32(bytes, ImportDatabase::kHeaderSize + ImportDatabase::kDescriptorSize + 24, 4 + 100);
  ASSERT_TRUE(WriteWholeFile(path_, bytes));
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  ASSERT_TRUE(db.AddRecord());
  // The 300 'a' bytes fill bytes 4 to 303, with zeros to byte 515.
  ASSERT_TRUE(db.WriteText(G("序号"), std::string(300, 'a')));
  // "b" lands at byte 104, and its zero fill runs to byte 615. That erases the 'a' bytes from 105
  // on.
  ASSERT_TRUE(db.WriteText(G("查询时间"), "b"));
  EXPECT_EQ(db.ReadText(G("查询时间")), "b");
  // Field 0 now reads as its first 100 bytes, then the "b" that field 1 wrote, then stops at the
  // zero at byte 105.
  EXPECT_EQ(db.ReadText(G("序号")), std::string(100, 'a') + "b");
  db.Close();
  const std::string stored = FileBytes(path_).substr(1340 + 4, 1024);
  // 100 + 1 + 923 = 1024 bytes, covering the first two fields' regions from offset 4.
  EXPECT_EQ(stored, std::string(100, 'a') + "b" + std::string(923, '\0'));
}

TEST_F(ImportDatabaseTest, RefusesOtherFilesAndASecondOpen) {
  ImportDatabase first, second;
  ASSERT_TRUE(first.Open(path_, false));
  // An open file cannot be opened again, even when the first open is read-only.
  EXPECT_FALSE(second.Open(path_, true));
  first.Close();
  EXPECT_TRUE(second.Open(path_, true));
  second.Close();

  std::string bad = ImportDatabase::TemplateBytes();
  // A wrong first magic byte is refused.
  bad[0] = 'X';
  ASSERT_TRUE(WriteWholeFile(path_, bad));
  EXPECT_FALSE(first.Open(path_, false));
  // 600 bytes ends inside the descriptor table, which needs 1340 bytes.
  ASSERT_TRUE(WriteWholeFile(path_, ImportDatabase::TemplateBytes().substr(0, 600)));  // descriptors cut off
  EXPECT_FALSE(first.Open(path_, false));
  EXPECT_FALSE(first.Open(dir_ / "missing.zqj", false));
}

TEST_F(ImportDatabaseTest, ANegativeCountReadsAsNoRecords) {
  std::string bytes = ImportDatabase::TemplateBytes();
  // -5 is stored as its unsigned bit pattern, and the open still succeeds.
  little_endian::Put32(bytes, 16, static_cast<uint32_t>(-5));
  ASSERT_TRUE(WriteWholeFile(path_, bytes));
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, false));
  EXPECT_EQ(db.RecordCount(), 0);
  EXPECT_TRUE(db.AtEnd());
}

TEST_F(ImportDatabaseTest, ManyRecordsGoOutTogetherAndReadBackInOrder) {
  // More records than wait together, a Clear among them, then more: the
  // file holds exactly the records after the Clear, with their serials.
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  const int number = db.FieldIndex(G("快递单号"));
  const int remark = db.FieldIndex(G("备注"));
  ASSERT_GE(number, 0);
  ASSERT_GE(remark, 0);
  EXPECT_EQ(db.FieldIndex("nothing"), -1);
  // 130 records before Clear leave the next serial at 131, so record i after Clear gets serial 131
  // + i.
  for (int i = 0; i < 130; ++i) {
    ASSERT_TRUE(db.AddRecord());
    ASSERT_TRUE(db.WriteTextAt(number, "old" + std::to_string(i)));
  }
  ASSERT_TRUE(db.Clear());
  constexpr int kRecords = 300;
  for (int i = 0; i < kRecords; ++i) {
    ASSERT_TRUE(db.AddRecord());
    ASSERT_TRUE(db.WriteTextAt(number, "N" + std::to_string(i)));
    if (i % 7 == 0) {
      ASSERT_TRUE(db.WriteTextAt(remark, std::string(600, 'r')));  // cut to the width
    }
    if (i % 11 == 0) {
      // Written twice: the shorter text leaves no trace of the longer one.
      ASSERT_TRUE(db.WriteTextAt(remark, std::string(300, 'x')));
      ASSERT_TRUE(db.WriteTextAt(remark, "s"));
    }
    EXPECT_EQ(db.CurrentSerial(), 131 + i);
    EXPECT_EQ(db.ReadText(G("快递单号")), "N" + std::to_string(i));
    // Records gone out are counted in the file's header by then.
    const std::string sofar = FileBytes(path_);
    const int32_t inFile = static_cast<int32_t>((sofar.size() - 1340) / 8708);
    // The header counts at least the whole records already on disk, and never more than have been
    // added.
    ASSERT_GE(At32(sofar, 16), inFile) << i;
    ASSERT_LE(At32(sofar, 16), i + 1) << i;
    // The header's next serial always stays 131 ahead of its count, so a flushed count and its
    // serial move together.
    ASSERT_EQ(At32(sofar, 20) - At32(sofar, 16), 131) << i;
  }
  // WriteTextAt counts from zero, so 17 is one past the last field and -1 is out of range; both
  // are refused.
  EXPECT_FALSE(db.WriteTextAt(17, "x"));
  EXPECT_FALSE(db.WriteTextAt(-1, "x"));
  db.Close();

  const std::string bytes = FileBytes(path_);
  ASSERT_EQ(bytes.size(), 1340u + kRecords * 8708u);
  EXPECT_EQ(At32(bytes, 16), kRecords);
  EXPECT_EQ(At32(bytes, 20), 131 + kRecords);
  for (int i = 0; i < kRecords; ++i) {
    const size_t at = 1340 + static_cast<size_t>(i) * 8708;
    ASSERT_EQ(At32(bytes, at), 131 + i) << i;
    const std::string text = "N" + std::to_string(i);
    // The number text is followed by a zero inside the third field.
    ASSERT_EQ(bytes.substr(at + 4 + 512 * 2, text.size() + 1), text + std::string(1, '\0')) << i;
    if (i % 11 == 0) {
      // The later, shorter "s" overwrote the 300 'x' bytes with zeros to the full width.
      ASSERT_EQ(bytes.substr(at + 4 + 512 * 9, 512), "s" + std::string(511, '\0')) << i;
    }
  }

  ASSERT_TRUE(db.Open(path_, false));
  const ImportDatabase::FieldView numberField = db.FieldAt(number);
  const ImportDatabase::FieldView remarkField = db.FieldAt(remark);
  // An index out of range gives a view of width 0.
  EXPECT_EQ(db.FieldAt(99).width, 0);
  int seen = 0;
  // ReadAllRecords calls back once per record with that record's raw bytes, and TextIn pulls one
  // field out of them through a FieldView.
  db.ReadAllRecords([&](const char* record) {
    EXPECT_EQ(ImportDatabase::TextIn(record, numberField), "N" + std::to_string(seen));
    EXPECT_EQ(ImportDatabase::TextIn(record, remarkField),
              seen % 11 == 0 ? "s" : seen % 7 == 0 ? std::string(512, 'r') : "");
    ++seen;
  });
  EXPECT_EQ(seen, kRecords);
  // After reading every record, the database is at its end.
  EXPECT_TRUE(db.AtEnd());
}

TEST_F(ImportDatabaseTest, RecordsTheFileLacksReadAsZeros) {
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  db.AddRecord();
  db.WriteText(G("快递单号"), "A1");
  db.Close();
  // The header claims three records; the file holds one.
  std::string bytes = FileBytes(path_);
  // Only the header is changed, to 3, while the file keeps a single record.
  little_endian::Put32(bytes, 16, 3);
  ASSERT_TRUE(WriteWholeFile(path_, bytes));
  ASSERT_TRUE(db.Open(path_, false));
  const ImportDatabase::FieldView field = db.FieldAt(db.FieldIndex(G("快递单号")));
  std::vector<std::string> texts;
  std::vector<int32_t> serials;
  // Records past the end of the file reach the callback as all-zero buffers, so they give an empty
  // text and serial 0.
  db.ReadAllRecords([&](const char* record) {
    texts.emplace_back(ImportDatabase::TextIn(record, field));
    // Only the first four bytes are copied to read the serial.
    serials.push_back(At32(std::string(record, 4), 0));
  });
  EXPECT_EQ(texts, (std::vector<std::string>{"A1", "", ""}));
  EXPECT_EQ(serials, (std::vector<int32_t>{1, 0, 0}));
}

// A written file's stamp is the reopened file's own until the file changes:
// another modification time, or the same bytes in a file written afresh, give
// another stamp. A write that does not reach the file leaves no stamp.
TEST_F(ImportDatabaseTest, TheWrittenFilesStampHoldsUntilTheFileChanges) {
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  // Before AddRecord there is no current record, so it reads as empty.
  EXPECT_TRUE(db.CurrentRecord().empty());
  ASSERT_TRUE(db.AddRecord());
  ASSERT_TRUE(db.WriteText(G("快递单号"), "A1"));
  // The current record is copied so it can be compared with the file after the close.
  const std::string record(db.CurrentRecord());
  ASSERT_EQ(record.size(), 8708u);
  EXPECT_EQ(At32(record, 0), 1);
  EXPECT_EQ(record.substr(4 + 512 * 2, 3), std::string("A1\0", 3));
  // CloseWritten both closes the file and returns its stamp once the data has reached the file.
  const std::optional<ImportDatabase::Stamp> stamp = db.CloseWritten();
  ASSERT_TRUE(stamp.has_value());
  EXPECT_FALSE(db.IsOpen());
  EXPECT_FALSE(db.CloseWritten().has_value());  // nothing open
  // The stamp records the file's size: the template plus one record.
  EXPECT_EQ(stamp->size, 1340u + 8708u);
  EXPECT_EQ(FileBytes(path_).substr(1340), record);

  ASSERT_TRUE(db.Open(path_, false));
  EXPECT_EQ(db.FileStamp(), stamp);
  db.Close();
  // Moving the modification time back one hour is enough to change the stamp.
  std::filesystem::last_write_time(path_, std::filesystem::last_write_time(path_) - std::chrono::hours(1));
  ASSERT_TRUE(db.Open(path_, false));
  EXPECT_NE(db.FileStamp(), stamp);
  const std::optional<ImportDatabase::Stamp> older = db.FileStamp();
  db.Close();
  ASSERT_TRUE(WriteWholeFile(path_, FileBytes(path_)));
  ASSERT_TRUE(db.Open(path_, false));
  EXPECT_NE(db.FileStamp(), older);
  db.Close();

  // Files may grow no further than 4 KB: the record waiting to go out cannot.
  struct rlimit limit {};
  // The file size limit is lowered to 4096 bytes, and SIGXFSZ is ignored, so an over-limit write
  // returns EFBIG instead of ending the process.
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 4096;
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The outcome of Open is kept and asserted only after the limits are restored, so a failed
  // assertion cannot leave the limit in place.
  bool opened = db.Open(path_, true);
  if (opened) {
    // After Clear, the one record must go at byte 1340 and end at 10048, which is past the
    // 4096-byte limit.
    db.Clear();
    db.AddRecord();
    db.WriteText(G("快递单号"), "A2");
  }
  const std::optional<ImportDatabase::Stamp> failed = db.CloseWritten();
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(opened);
  EXPECT_FALSE(failed.has_value());
  // WriteError keeps the errno value of the failed write.
  EXPECT_EQ(db.WriteError(), EFBIG);
}

// Once a write has failed no record is added: the caller stops at the first
// failure rather than writing on into a file that lacks records.
TEST_F(ImportDatabaseTest, NoRecordIsAddedAfterAFailedWrite) {
  ImportDatabase db;
  ASSERT_TRUE(db.Open(path_, true));
  struct rlimit limit {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  struct rlimit small = limit;
  small.rlim_cur = 1 << 20;  // room for about 120 records
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  int added = 0;
  while (added < 1000 && db.AddRecord()) ++added;
  // One more AddRecord after the failure is tried to show it is refused.
  const bool addedAfter = db.AddRecord();
  setrlimit(RLIMIT_FSIZE, &limit);
  signal(SIGXFSZ, oldHandler);
  // The limit is reached well before 1000 records.
  EXPECT_LT(added, 1000);
  EXPECT_FALSE(addedAfter);
  EXPECT_EQ(db.WriteError(), EFBIG);
  EXPECT_FALSE(db.CloseWritten().has_value());
  EXPECT_EQ(db.WriteError(), EFBIG);  // kept after the close
  ASSERT_TRUE(db.Open(path_, true));
  // Opening again clears the kept error.
  EXPECT_EQ(db.WriteError(), 0);
  // With the limit restored, records can be added again.
  EXPECT_TRUE(db.AddRecord());
}

}  // namespace
}  // namespace zentrova

