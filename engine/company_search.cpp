#include "engine/company_search.h"

#include "engine/pinyin_initials.h"
#include "foundation/text.h"

namespace zentrova {

bool HasDoubleByteCharacter(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (static_cast<unsigned char>(text[i]) >= 0x80) return true;
  }
  return false;
}

std::vector<TextTable::Row> SearchCompaniesByInitials(const std::vector<TextTable::Row>& companies,
                                                      std::string_view typed) {
  std::vector<TextTable::Row> found;
  for (const TextTable::Row& row : companies) {
    const std::string code = row.size() > kCompanyCodeColumn ? row[kCompanyCodeColumn] : std::string();
    const std::string name = row.size() > kCompanyNameColumn ? row[kCompanyNameColumn] : std::string();
    // Folding ASCII letters on both sides is lowering both, as the search is
    // defined; a match can only begin at a character start, so a trail byte
    // that looks like a letter never matches.
    if (typed.empty() || FindText(GetPinyinInitials(name), typed, 1, /*ignoreCase=*/true) > 0) {
      found.push_back({code, name});
    }
  }
  return found;
}

}  // namespace zentrova
