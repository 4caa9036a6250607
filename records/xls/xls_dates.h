// Which number cells of an Excel 97-2003 sheet are date-times, and the
// calendar date and time of day a date-time cell's serial stands for.
// A sheet stores a date-time as a plain number (days since the workbook's
// epoch, the day's fraction the time); only its cell format says it is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "foundation/date_time.h"

namespace zentrova {

// Whether the built-in number format `id` shows a date or a time (Excel's
// fixed ids, the East Asian date formats among them).
bool IsBuiltInDateFormat(uint16_t id);

// Whether a custom number format code (ASCII letters matter; other bytes are
// passed over) shows a date or a time: it holds y, m, d, h or s (either case)
// outside quoted texts, brackets ([Red], [$-804]; [h] and [mm] count through
// the letters after them), and characters escaped by "\", "_" or "*".
bool IsDateFormatCode(std::string_view code);

// The date-time of serial `serial` in the workbook's 1900 or 1904 date
// system, rounded to the second, in constant time. The 1900 system counts
// 1900-02-29 as a day (serial 60), so serials 1 to 60 are the days Excel shows
// for them; a time of day without a day (serial below 1) falls on 1899-12-30,
// the day the 1900 system's later serials count from. nullopt for a serial
// that is no date Excel can show: negative, past 9999-12-31, or not a number.
std::optional<DateTime> XlsSerialToDateTime(double serial, bool date1904);

}  // namespace zentrova
