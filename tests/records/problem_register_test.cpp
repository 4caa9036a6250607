/*
 * Exercises ProblemRegister, which holds its entries as one text mirrored to yinan.txt in its
 * folder. Add and AddEntries append an entry for each new number, Delete and DeleteAll remove
 * entries, and SetText replaces the whole text. Every call returns a RegisterOutcome, whose
 * messages name refused numbers and whose saveFailed flag reports a write that did not land. The
 * RegisterSequences cases run a list of steps and check after each step that the file's bytes
 * equal Text(), then compare the final text and the last step's messages. Further tests cover Load
 * on missing, unchanged and unreadable files, the change listener, imported entries and the
 * CollapseBlankLines and SplitRegisterLines helpers.
 */
#include "records/problem_register.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/file_io.h"
#include "tests/support/test_folder.h"

namespace zentrova {
namespace {

namespace fs = std::filesystem;

// Every Add gets the same date, so expected entries can be built byte for byte.
constexpr char kDate[] = "2016-08-06";
// GBK "发件公司要求退回"
const std::string kReason = "\xB7\xA2\xBC\xFE\xB9\xAB\xCB\xBE\xD2\xAA\xC7\xF3\xCD\xCB\xBB\xD8";

// One entry as it stands in the file, with or without its line end.
std::string Entry(const std::string& n, const std::string& reason = kReason, bool crlf = true) {
  // The bracketed number at both ends is the marker a lookup finds, and fixed GBK bytes frame the
  // reason between them. The same number in the leading "%" field pairs the entry with its date.
  std::string s = "%" + n + "%" + kDate + "[" + n + "]\xA3\xBA\xA1\xBE" + reason + "\xA1\xBF[" + n + "]";
  // Leaving out the line end models an entry left last after a delete has cut the text's final CR
  // LF.
  return crlf ? s + "\r\n" : s;
}

class ProblemRegisterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets its own empty folder, which TearDown removes again.
    dir_ = test_support::FreshTestFolder("zentrova_register_");
  }
  void TearDown() override { fs::remove_all(dir_); }
  // "<missing>" lets a failed comparison show that the file was absent rather than empty.
  std::string FileBytes() const { return ReadWholeFile(dir_ / "yinan.txt").value_or("<missing>"); }
  fs::path dir_;
};

enum class Op { kAdd, kDelete, kDeleteAll, kSetText };

struct Step {
  Op op;
  // kDeleteAll ignores text; kSetText passes it unchanged as the register's whole text.
  std::string text;  // numbers, one a line (add, delete) or the whole text (set)
  // The default lets most steps give only an op and its text.
  std::string reason = kReason;
};

struct SequenceCase {
  const char* name;
  std::vector<Step> steps;
  std::string expected;                   // yinan.txt after the last step
  // Empty when the last step reported nothing.
  std::vector<std::string> lastMessages;  // status texts of the last step
};

// Makes gtest print a failing case by its name instead of dumping the struct's bytes.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class RegisterSequences : public ProblemRegisterTest, public ::testing::WithParamInterface<SequenceCase> {};

TEST_P(RegisterSequences, FileHoldsExactBytes) {
  const SequenceCase& c = GetParam();
  ProblemRegister reg(dir_);
  // Load runs before any step. With no file present it starts an empty register and writes an
  // empty file.
  ASSERT_TRUE(reg.Load());
  // Only the last step's outcome survives the loop, so only its messages are compared.
  RegisterOutcome outcome;
  for (const Step& step : c.steps) {
    switch (step.op) {
      case Op::kAdd: outcome = reg.Add(step.text, step.reason, kDate); break;
      case Op::kDelete: outcome = reg.Delete(step.text); break;
      case Op::kDeleteAll: outcome = reg.DeleteAll(); break;
      case Op::kSetText: outcome = reg.SetText(step.text); break;
    }
    EXPECT_FALSE(outcome.saveFailed);
    // ASSERT stops the case at the first step where the file and the register's text differ.
    ASSERT_EQ(FileBytes(), reg.Text()) << "the file mirrors the register after every step";
  }
  EXPECT_EQ(reg.Text(), c.expected);
  EXPECT_EQ(outcome.messages, c.lastMessages);
}

// Fixed GBK texts that the register places around a number in a refusal. The first pair is used
// for a duplicate add, the second for deleting a number that is not registered.
const std::string kDupPrefix = "\xD2\xD1\xBE\xAD\xCC\xED\xBC\xD3 ";
const std::string kDupSuffix = "\xA3\xAC\xC7\xEB\xC9\xBE\xB3\xFD\xBA\xF3\xD4\xD9\xCA\xD4\xA3\xA1";
const std::string kNotFoundPrefix = "\xCE\xB4\xD5\xD2\xB5\xBD ";
const std::string kNotFoundSuffix = " \xB4\xCB\xB5\xA5\xBA\xC5\xA3\xA1";

INSTANTIATE_TEST_SUITE_P(
    Cases, RegisterSequences,
    ::testing::Values(
        SequenceCase{"AddThree", {{Op::kAdd, "A\r\nB\r\nC\r\n"}}, Entry("A") + Entry("B") + Entry("C"), {}},
        // Removing the first entry also cuts the text's final line break.
        SequenceCase{"DeleteFirst",
                     {{Op::kAdd, "A\r\nB\r\nC"}, {Op::kDelete, "A"}},
                     Entry("B") + Entry("C", kReason, false),
                     {}},
        // The next entry then joins the last line; markers keep them apart.
        SequenceCase{"DeleteFirstThenAdd",
                     {{Op::kAdd, "A\r\nB\r\nC"}, {Op::kDelete, "A"}, {Op::kAdd, "D"}},
                     Entry("B") + Entry("C", kReason, false) + Entry("D"),
                     {}},
        SequenceCase{"JoinedEntryStillDeletes",
                     {{Op::kAdd, "A\r\nB\r\nC"}, {Op::kDelete, "A"}, {Op::kAdd, "D"}, {Op::kDelete, "C"}},
                     Entry("B") + Entry("D"),
                     {}},
        SequenceCase{"DeleteMiddle",
                     {{Op::kAdd, "A\r\nB\r\nC"}, {Op::kDelete, "B"}},
                     Entry("A") + Entry("C"),
                     {}},
        SequenceCase{"DeleteLast",
                     {{Op::kAdd, "A\r\nB\r\nC"}, {Op::kDelete, "C"}},
                     Entry("A") + Entry("B"),
                     {}},
        SequenceCase{"DeleteOnly", {{Op::kAdd, "A"}, {Op::kDelete, "A"}}, "", {}},
        // "#引号" in a number is taken as it stands, never as a quote.
        SequenceCase{"NumberHoldingQuoteWordDeletes",
                     {{Op::kAdd, "A\r\nX#\xD2\xFD\xBA\xC5\r\nC"}, {Op::kDelete, "X#\xD2\xFD\xBA\xC5"}},
                     Entry("A") + Entry("C"),
                     {}},
        SequenceCase{"DeleteSeveralInOneClick",
                     {{Op::kAdd, "A\r\nB\r\nC"}, {Op::kDelete, "C\r\nA"}},
                     Entry("B", kReason, false),
                     {}},
        SequenceCase{"DuplicateRefused",
                     {{Op::kAdd, "123"}, {Op::kAdd, "123", "x"}},
                     Entry("123"),
                     {kDupPrefix + "123" + kDupSuffix}},
        SequenceCase{"DuplicateInsideOneClick",
                     {{Op::kAdd, "5\r\n6\r\n5"}},
                     Entry("5") + Entry("6"),
                     {kDupPrefix + "5" + kDupSuffix}},
        SequenceCase{"PrefixOfRegisteredAccepted",
                     {{Op::kAdd, "123"}, {Op::kAdd, "12"}},
                     Entry("123") + Entry("12"),
                     {}},
        SequenceCase{"DeletePrefixLeavesLonger",
                     {{Op::kAdd, "123\r\n12"}, {Op::kDelete, "12"}},
                     Entry("123"),
                     {}},
        SequenceCase{"EmptyReason", {{Op::kAdd, "9", ""}}, Entry("9", ""), {}},
        SequenceCase{"EmptyReasonDeletes", {{Op::kAdd, "9\r\n8", ""}, {Op::kDelete, "9"}},
                     Entry("8", "", false), {}},
        SequenceCase{"DeleteNotRegistered",
                     {{Op::kAdd, "A"}, {Op::kDelete, "Z\r\nA\r\nY"}},
                     "",
                     {kNotFoundPrefix + "Z" + kNotFoundSuffix, kNotFoundPrefix + "Y" + kNotFoundSuffix}},
        SequenceCase{"DeleteAll", {{Op::kAdd, "A\r\nB"}, {Op::kDeleteAll, ""}}, "", {}},
        // A hand-edited marker registers the number but gives no entry to
        // rebuild: nothing is removed and nothing is said.
        SequenceCase{"HandEditedMarkerNotRemoved",
                     {{Op::kSetText, "note [7] here\r\n"}, {Op::kDelete, "7"}},
                     "note [7] here\r\n",
                     {}},
        SequenceCase{"HandEditedTextKeptExactly",
                     {{Op::kSetText, "free\r\n\r\ntext"}, {Op::kAdd, "1"}},
                     "free\r\n\r\ntext" + Entry("1"),
                     {}}),
    [](const ::testing::TestParamInfo<SequenceCase>& info) { return std::string(info.param.name); });

// After the first entry is deleted, "C" ends without CR LF and "D" joins its line. Lookups must
// still find B, C and D and keep C's reason, and D's empty reason reads back as "".
TEST_F(ProblemRegisterTest, LookupsFollowTheText) {
  ProblemRegister reg(dir_);
  ASSERT_TRUE(reg.Load());
  reg.Add("A\r\nB\r\nC", kReason, kDate);
  reg.Delete("A");
  reg.Add("D", "", kDate);
  EXPECT_FALSE(reg.IsRegistered("A"));
  for (const char* n : {"B", "C", "D"}) EXPECT_TRUE(reg.IsRegistered(n)) << n;
  EXPECT_EQ(reg.Reason("C"), kReason);
  EXPECT_EQ(reg.Reason("D"), "");
}

// A missing file is taken as an empty register, and Load creates the file with no bytes.
TEST_F(ProblemRegisterTest, MissingFileGivesEmptyRegisterAndEmptyFile) {
  ProblemRegister reg(dir_);
  std::string error;
  ASSERT_TRUE(reg.Load(&error)) << error;
  EXPECT_EQ(reg.Text(), "");
  EXPECT_EQ(FileBytes(), "");
}

TEST_F(ProblemRegisterTest, LoadKeepsBytesAndDoesNotRewriteAnUnchangedFile) {
  // The file mixes entries, a hand-written line and a last entry without a line end, so Load must
  // keep the bytes exactly as they are.
  const std::string bytes = Entry("1") + "hand\r\n" + Entry("2", "", false);
  ASSERT_TRUE(WriteWholeFile(dir_ / "yinan.txt", bytes));
  struct stat before {};
  // The file's inode before and after Load shows whether a new file took its place.
  ASSERT_EQ(::stat((dir_ / "yinan.txt").c_str(), &before), 0);
  std::vector<std::string> published;
  ProblemRegister reg(dir_);
  // The listener is set before Load, so it receives the loaded text once.
  reg.SetChangeListener([&](const std::string& t) { published.push_back(t); });
  ASSERT_TRUE(reg.Load());
  EXPECT_EQ(reg.Text(), bytes);
  struct stat after {};
  ASSERT_EQ(::stat((dir_ / "yinan.txt").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "an unchanged file is not replaced";
  EXPECT_EQ(published, std::vector<std::string>{bytes});
}

TEST_F(ProblemRegisterTest, UnreadableFileIsNotTakenForAnEmptyRegister) {
  // A directory in the file's place cannot be read as a file (even by root).
  fs::create_directory(dir_ / "yinan.txt");
  // A file inside the directory shows at the end that the failed Load did not clear the directory.
  fs::path inside = dir_ / "yinan.txt" / "keep";
  ASSERT_TRUE(WriteWholeFile(inside, "x"));
  ProblemRegister reg(dir_);
  std::string error;
  EXPECT_FALSE(reg.Load(&error));
  EXPECT_FALSE(error.empty());
  // After a failed Load, saving stays off. Add then changes only the text in memory and reports no
  // save failure, and the directory is left alone.
  EXPECT_FALSE(reg.SavingEnabled());
  RegisterOutcome outcome = reg.Add("1", "", kDate);
  EXPECT_FALSE(outcome.saveFailed);
  EXPECT_EQ(reg.Text(), Entry("1", "")) << "the register still works in memory";
  EXPECT_TRUE(fs::is_directory(dir_ / "yinan.txt"));
  EXPECT_TRUE(fs::exists(inside));
}

TEST_F(ProblemRegisterTest, FailedWriteIsReportedAndMadeGoodByTheNextChange) {
  ProblemRegister reg(dir_);
  ASSERT_TRUE(reg.Load());
  // With the folder gone, the next write cannot land.
  fs::remove_all(dir_);
  EXPECT_TRUE(reg.Add("1", "", kDate).saveFailed);
  fs::create_directories(dir_);
  // The next change writes the whole text again, so entry "1", whose save failed, reaches the file
  // as well.
  EXPECT_FALSE(reg.Add("2", "", kDate).saveFailed);
  EXPECT_EQ(FileBytes(), Entry("1", "") + Entry("2", ""));
}

TEST_F(ProblemRegisterTest, ListenerHearsEveryChangingOperationOnce) {
  ProblemRegister reg(dir_);
  ASSERT_TRUE(reg.Load());
  std::vector<std::string> published;
  reg.SetChangeListener([&](const std::string& t) { published.push_back(t); });
  // One call carrying a repeated number publishes once, with the text after the whole call.
  reg.Add("1\r\n1\r\n2", "", kDate);
  ASSERT_EQ(published, std::vector<std::string>{Entry("1", "") + Entry("2", "")});
  reg.Delete("9");
  reg.Add("2", "", kDate);
  // Deleting an unregistered number, adding a duplicate and setting the same text each leave the
  // text as it was, so none of them publishes.
  reg.SetText(reg.Text());
  EXPECT_EQ(published.size(), 1u) << "refusals and unchanged texts say nothing";
  // DeleteAll publishes the empty text.
  reg.DeleteAll();
  EXPECT_EQ(published.back(), "");
}

TEST_F(ProblemRegisterTest, ImportEntriesBringTheirOwnReasons) {
  ProblemRegister reg(dir_);
  ASSERT_TRUE(reg.Load());
  // Each entry brings its own reason. The second "1" is refused with a duplicate message, so "1"
  // keeps reason "a".
  RegisterOutcome outcome = reg.AddEntries({{"1", "a"}, {"2", kReason}, {"1", "b"}}, kDate);
  EXPECT_EQ(reg.Text(), Entry("1", "a") + Entry("2"));
  EXPECT_EQ(outcome.messages, std::vector<std::string>{kDupPrefix + "1" + kDupSuffix});
}

struct CollapseCase {
  std::string in, out;
};

// Only CR LF pairs count as line breaks here. A run of blank lines folds into one break:
// "A\r\n\r\n\r\n\r\n\r\nB\r\n\r\n" becomes "A\r\nB\r\n", and a leading "\r\n\r\n" becomes "\r\n".
// Bare LF runs stay as they are.
TEST(RegisterBoxesTest, BlankLinesCollapse) {
  for (const CollapseCase& c : std::vector<CollapseCase>{
           {"", ""},
           {"A\r\nB", "A\r\nB"},
           {"A\r\n\r\nB", "A\r\nB"},
           {"A\r\n\r\n\r\n\r\n\r\nB\r\n\r\n", "A\r\nB\r\n"},
           {"\r\n\r\nA", "\r\nA"},
           {"A\n\nB", "A\n\nB"},
       }) {
    EXPECT_EQ(CollapseBlankLines(c.in), c.out) << c.in;
  }
}

TEST(RegisterBoxesTest, SplitsAtCrLf) {
  using V = std::vector<std::string>;
  // Empty text gives no lines, and a final CR LF adds no empty last line. Empty lines at the start
  // or between lines are kept, and a bare LF does not split.
  EXPECT_EQ(SplitRegisterLines(""), V{});
  EXPECT_EQ(SplitRegisterLines("A\r\nB\r\n"), (V{"A", "B"}));
  EXPECT_EQ(SplitRegisterLines("\r\nA\r\n\r\nB"), (V{"", "A", "", "B"}));
  EXPECT_EQ(SplitRegisterLines("A\nB"), V{"A\nB"});
}

}  // namespace
}  // namespace zentrova
