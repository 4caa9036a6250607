// Company names come from the relay's courier table; their initials and the
// initials search must hold for any bytes. Input: the typed text up to the
// first newline, then company names, one a line.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/company_search.h"
#include "engine/pinyin_initials.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  const size_t eol = input.find('\n');
  const std::string_view typed = input.substr(0, eol == std::string_view::npos ? input.size() : eol);
  std::vector<zentrova::TextTable::Row> companies;
  std::string_view rest = eol == std::string_view::npos ? std::string_view() : input.substr(eol + 1);
  while (!rest.empty()) {
    const size_t end = rest.find('\n');
    const std::string_view name = rest.substr(0, end);
    companies.push_back({std::to_string(companies.size()), std::string(name)});
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);

    const std::string initials = zentrova::GetPinyinInitials(name);
    // A character gives one letter or keeps its bytes: never longer than the name.
    if (initials.size() > name.size()) __builtin_trap();
    // Single-byte characters pass through unchanged.
    bool ascii = true;
    for (char c : name) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii && initials != name) __builtin_trap();
  }
  const auto found = zentrova::SearchCompaniesByInitials(companies, typed);
  if (found.size() > companies.size()) __builtin_trap();
  // Every company matches its own initials typed in full (when they hold no
  // double-byte character, as the box only searches such texts).
  for (const auto& row : companies) {
    const std::string initials = zentrova::GetPinyinInitials(row[1]);
    if (initials.empty() || zentrova::HasDoubleByteCharacter(initials)) continue;
    bool hit = false;
    for (const auto& f : zentrova::SearchCompaniesByInitials({row}, initials)) hit = hit || f[0] == row[0];
    if (!hit) __builtin_trap();
  }
  return 0;
}
