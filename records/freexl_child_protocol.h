// The report the workbook reader's child process sends its parent over one
// socket (records/reader_child/main.cpp writes it, freexl_child.cpp reads
// it): fixed-size fields in this machine's byte order, each part tagged so a
// cut report is noticed.
//   magic, freexl_open's result; when 0: password flag, naming result, sheet
//   count and names; then, when the names were read and no password guards
//   the workbook, the child waits for the parent's choice (one byte: a sheet
//   is chosen, then its 32-bit number) and, for a chosen sheet, sends its
//   number, rows, columns, the cells and the sheet's result; an end tag.
#pragma once

#include <cstdint>

namespace zentrova::freexl_child::protocol {

constexpr char kMagic[4] = {'Z', 'X', 'L', '2'};
constexpr uint8_t kCellTag = 'C';
constexpr uint8_t kSharedTextTag = 'S';  // row, column, id, and the text when the id is new
constexpr uint8_t kEndTag = 'E';

}  // namespace zentrova::freexl_child::protocol
