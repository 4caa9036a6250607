// The report the workbook reader's child process sends its parent over one
// socket (records/reader_child/main.cpp writes it, freexl_child.cpp reads
// it): fixed-size fields in this machine's byte order.
//   magic, freexl_open's result; when 0: password flag, naming result, sheet
//   count and names (each a 32-bit length and its bytes); then, when the names
//   were read and no password guards the workbook, the child waits for the
//   parent's choice (one byte: a sheet is chosen, then its 32-bit number) and,
//   for a chosen sheet, sends its number, rows and columns, then the sheet in
//   frames, the last one kEndFrame; an end tag.
// A frame is a tag byte, a 32-bit payload size of at most kMaxFrameBytes and
// the payload:
//   kTextsFrame  a 32-bit count, that many 32-bit lengths, then the texts'
//                bytes one after the other (UTF-8). The texts of all frames
//                are numbered 0, 1, 2 ... in the order they come.
//   kCellsFrame  cells as WireCell records, in row order and, within a row,
//                in column order; a cell's text is sent in a frame before it.
//   kEndFrame    the 32-bit result of reading the sheet.
#pragma once

#include <cstdint>

namespace zentrova::freexl_child::protocol {

constexpr char kMagic[4] = {'Z', 'X', 'L', '3'};
constexpr uint8_t kTextsFrame = 'T';
constexpr uint8_t kCellsFrame = 'C';
constexpr uint8_t kEndFrame = 'E';
constexpr uint8_t kEndTag = 'E';

// Far above one cell's text (FreeXL gives at most 32,767 characters, about
// 100 KB of UTF-8) and small enough that a frame is always held whole.
constexpr uint32_t kMaxFrameBytes = 1 << 20;
// A sheet name's length (the format allows 31 characters) and the number of
// sheets (FreeXL counts them in 16 bits).
constexpr uint32_t kMaxNameBytes = 1 << 12;
constexpr uint32_t kMaxSheets = 0xFFFF;
// All texts of one sheet together: a sheet with more is refused rather than
// held (the parent keeps them with 32-bit offsets).
constexpr uint64_t kMaxSheetTextBytes = uint64_t{1} << 30;

// One non-empty cell. `value` holds, by `type` (FREEXL_CELL_*): INT the
// 32-bit integer in its low half, DOUBLE the double's bits, TEXT, SST_TEXT,
// DATE, DATETIME and TIME the number of the text FreeXL gave for it (dates and
// times as FreeXL writes them, "2016-08-06 09:05:07").
struct WireCell {
  uint32_t row;
  uint16_t column;
  uint8_t type;
  uint8_t unused;
  uint64_t value;
};
static_assert(sizeof(WireCell) == 16);

}  // namespace zentrova::freexl_child::protocol
