#include "engine/company_search.h"

#include "engine/pinyin_initials.h"

namespace zentrova {
namespace {

// ASCII letters only; a double-byte character is stepped over whole, so its
// trail byte keeps its value even when it looks like a letter.
std::string LowerAscii(std::string_view text) {
  std::string out(text);
  for (size_t i = 0; i < out.size();) {
    const auto c = static_cast<unsigned char>(out[i]);
    if (c >= 0x80) {
      i += 2;
      continue;
    }
    if (c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c - 'A' + 'a');
    ++i;
  }
  return out;
}

// Whether `needle` occurs in `haystack` beginning at a character start.
bool ContainsAtCharacterStart(std::string_view haystack, std::string_view needle) {
  if (needle.empty()) return true;
  for (size_t i = 0; i + needle.size() <= haystack.size();) {
    if (haystack.compare(i, needle.size(), needle) == 0) return true;
    i += static_cast<unsigned char>(haystack[i]) >= 0x80 ? 2 : 1;
  }
  return false;
}

}  // namespace

bool HasDoubleByteCharacter(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

std::vector<TextTable::Row> SearchCompaniesByInitials(const std::vector<TextTable::Row>& companies,
                                                      std::string_view typed) {
  std::vector<TextTable::Row> found;
  const std::string needle = LowerAscii(typed);
  for (const TextTable::Row& row : companies) {
    const std::string code = row.size() > kCompanyCodeColumn ? row[kCompanyCodeColumn] : std::string();
    const std::string name = row.size() > kCompanyNameColumn ? row[kCompanyNameColumn] : std::string();
    if (ContainsAtCharacterStart(LowerAscii(GetPinyinInitials(name)), needle)) {
      found.push_back({code, name});
    }
  }
  return found;
}

}  // namespace zentrova
