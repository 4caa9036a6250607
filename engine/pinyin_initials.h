// Pinyin initials of a GBK text, used to find a courier company by typing the
// first letters of its name. Hanzi of GB2312 become the first letter of their
// first reading (lower case, zh/ch/sh giving z/c/s); every other byte or
// character is kept as it stands, so ASCII letters keep their case.
#pragma once

#include <string>
#include <string_view>

namespace zentrova {

// The initials text of `text`. A byte below 0x80 is copied; a byte of 0x80 or
// more starts a two-byte character (alone when it is the last byte), which
// becomes its letter when it has one and otherwise keeps its bytes.
std::string GetPinyinInitials(std::string_view text);

// The letter of the two-byte GBK character lead:trail, or 0 when it has none
// (everything outside the GB2312 hanzi, the five unassigned codes ending the
// first level, and the radicals of the second level).
char PinyinInitialOf(unsigned char lead, unsigned char trail);

}  // namespace zentrova
