// Finding a courier company by the pinyin initials of its name: the rules
// behind every window's initials box, kept free of widgets so that the three
// windows share them and tests run them directly.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/text_table.h"

namespace zentrova {

// Columns of a company list: the hidden code, then the name shown.
inline constexpr size_t kCompanyCodeColumn = 0;
inline constexpr size_t kCompanyNameColumn = 1;

// True when `text` holds a byte of 0x80 or more followed by any byte, that is,
// a double-byte character the initials box cannot search for.
bool HasDoubleByteCharacter(std::string_view text);

// The rows (code, name) of `companies`, in their order, whose lowered pinyin
// initials hold the lowered `typed` text starting at a character start.
// An empty `typed` matches every row.
std::vector<TextTable::Row> SearchCompaniesByInitials(const std::vector<TextTable::Row>& companies,
                                                      std::string_view typed);

}  // namespace zentrova
