// Runs the built xls-tool: a TSV written into a workbook dumps back the same.
#include <stdlib.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/file_io.h"

namespace {

namespace fs = std::filesystem;

const fs::path kTool = fs::path(ZENTROVA_BUILD_DIR) / "tools" / "xls-tool" / "xls-tool";

struct ToolRun {
  int exit_code = -1;
  std::string out;
};

// Runs the tool with `args` (already quoted for the shell), standard input from `input`.
ToolRun RunTool(const std::string& args, const fs::path& input = "/dev/null") {
  ToolRun run;
  std::string command = "'" + kTool.string() + "' " + args + " < '" + input.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return run;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, n);
  int status = pclose(pipe);
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class XlsTool : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "zentrova-xls-tool-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(XlsTool, WritesATsvThatDumpsBackUnchanged) {
  ASSERT_TRUE(fs::exists(kTool)) << kTool;
  const std::string tsv =
      "快递单号\t备注\tState\n"
      "1234567890123\tit's <b>&\t\n"
      "\t\t签收\n"
      "a\\tb\tline\\r\\nbreak\tback\\\\slash\n";
  ASSERT_TRUE(zentrova::WriteWholeFile(dir / "in.tsv", tsv));
  ToolRun written = RunTool("write '" + (dir / "out.xls").string() + "' '查询记录'", dir / "in.tsv");
  ASSERT_EQ(written.exit_code, 0);
  ToolRun dumped = RunTool("dump '" + (dir / "out.xls").string() + "'");
  EXPECT_EQ(dumped.exit_code, 0);
  EXPECT_EQ(dumped.out, "sheet 查询记录\n" + tsv);
}

// A sheet big enough to be dumped in parts side by side comes back whole and
// in order.
TEST_F(XlsTool, DumpsABigSheetInOrder) {
  std::string tsv = "序号\t快递单号\t备注\n";
  for (int r = 1; r <= 9000; ++r) {
    const std::string n = std::to_string(r);
    tsv += n + "\t7531" + std::to_string(100000000 + r) + "\t" + (r % 3 == 0 ? "已签收 " + n : "a\\tb" + n) +
           (r % 7 == 0 ? "\t\n" : "\t末\n");
  }
  ASSERT_TRUE(zentrova::WriteWholeFile(dir / "big.tsv", tsv));
  ASSERT_EQ(RunTool("write '" + (dir / "big.xls").string() + "' 'S'", dir / "big.tsv").exit_code, 0);
  ToolRun dumped = RunTool("dump '" + (dir / "big.xls").string() + "'");
  EXPECT_EQ(dumped.exit_code, 0);
  // The title row has three cells; the rows under it four, some ending empty.
  std::string expected = "sheet S\n序号\t快递单号\t备注\t\n" + tsv.substr(tsv.find('\n') + 1);
  EXPECT_TRUE(dumped.out == expected) << dumped.out.substr(0, 300);
}

TEST_F(XlsTool, CellsRepeatingOthersDumpBackUnchanged) {
  // Texts repeated down a column, across columns, escaped, and a column that
  // changes back and forth: each cell keeps its own text.
  const std::string tsv =
      "中通快递\t已签收\ta\\tb\tx\n"
      "中通快递\t已签收\ta\\tb\ty\n"
      "已签收\t中通快递\ta\\nb\tx\n"
      "中通快递\t\ta\\tb\t中通快递\n"
      "中通快递\t已签收\tab\t中通快递x\n"
      "\t已签收\ta\\tb\t中通快递\n";
  ASSERT_TRUE(zentrova::WriteWholeFile(dir / "in.tsv", tsv));
  ASSERT_EQ(RunTool("write '" + (dir / "out.xls").string() + "' Sheet1", dir / "in.tsv").exit_code, 0);
  ToolRun dumped = RunTool("dump '" + (dir / "out.xls").string() + "'");
  EXPECT_EQ(dumped.exit_code, 0);
  EXPECT_EQ(dumped.out, "sheet Sheet1\n" + tsv);
}

TEST_F(XlsTool, FailsOnBadInputWithoutWriting) {
  ASSERT_TRUE(zentrova::WriteWholeFile(dir / "text.xls", "not a workbook\n"));
  EXPECT_EQ(RunTool("dump '" + (dir / "text.xls").string() + "'").exit_code, 1);
  EXPECT_EQ(RunTool("dump '" + (dir / "missing.xls").string() + "'").exit_code, 1);
  EXPECT_EQ(RunTool("write '" + (dir / "bad.xls").string() + "' 'a/b'").exit_code, 1);
  EXPECT_FALSE(fs::exists(dir / "bad.xls"));
  EXPECT_EQ(RunTool("").exit_code, 2);
  EXPECT_EQ(RunTool("dump").exit_code, 2);
}

}  // namespace
