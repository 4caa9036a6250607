// The sheet reader converts a sheet's texts on a thread of its own while it
// takes in the cells: a sheet of many frames reads whole, every cell with its
// own text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "records/xls/xls_reader.h"
#include "records/xls/xls_writer.h"
#include "xls_test_util.h"

namespace zentrova {
namespace {

using xls_test::G;
using xls_test::TempDir;

TEST(XlsReaderTsan, TextsConvertedBesideTheCellsLandInTheirCells) {
  TempDir dir;
  std::vector<std::vector<std::string>> rows;
  for (int r = 0; r < 30000; ++r) {
    rows.push_back({G("第") + std::to_string(r), "n" + std::to_string(r % 11), G("快递") + std::to_string(r * 7)});
  }
  ASSERT_TRUE(WriteXlsWorkbook(dir / "many.xls", {{"S", rows}}).ok());
  for (int pass = 0; pass < 2; ++pass) {
    XlsSheetResult read = ReadXlsFirstSheet(dir / "many.xls");
    ASSERT_TRUE(read.ok()) << read.message;
    ASSERT_EQ(read.sheet.row_count, rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
      for (size_t c = 0; c < 3; ++c) ASSERT_EQ(read.sheet.CellText(r, c), rows[r][c]) << r << "," << c;
    }
  }
}

}  // namespace
}  // namespace zentrova
