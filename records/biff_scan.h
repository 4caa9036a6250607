// What FreeXL leaves out of a workbook, read from the workbook stream itself:
// boolean and error cells (FreeXL gives them as whole numbers) and shared
// texts when the table holds one longer than FreeXL can read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zentrova::biff_scan {

// A shared text longer than this throws FreeXL 1.0.6 off: it cuts the text
// after 8,229 characters and misreads the shared texts that follow it.
constexpr size_t kLongText = 8000;

struct SheetExtras {
  // row << 16 | column → 0 or 1 for a boolean, 2 for an error value.
  std::unordered_map<uint32_t, uint8_t> bool_err;
  // row << 16 | column → index into shared_strings; only when those are read.
  std::unordered_map<uint32_t, uint32_t> shared_cells;
};

struct Workbook {
  std::vector<SheetExtras> sheets;  // in workbook order
  // The whole shared-text table, read only when it holds a text longer than
  // kLongText; then every shared-text cell is to be taken from here.
  std::vector<std::u16string> shared_strings;
};

// nullopt when the file's container or globals cannot be read. Every length
// and offset is checked against the data, so hostile bytes give nullopt or
// less, never a read outside them.
std::optional<Workbook> Scan(std::string_view file);

}  // namespace zentrova::biff_scan
