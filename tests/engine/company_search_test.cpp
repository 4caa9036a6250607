#include "engine/company_search.h"

#include <gtest/gtest.h>

#include "foundation/gbk.h"

namespace zentrova {
namespace {

std::string G(const char* utf8) { return Utf8ToGbk(utf8); }

std::vector<TextTable::Row> Companies() {
  return {
      {"yuantong", G("圆通速递")},
      {"shunfeng", G("顺丰速运")},
      {"ems", G("中国邮政EMS")},
      {"yty", G("新远腾运输")},  // initials xytys: yt in the middle
      {"fullwidth", G("Ａ快递")},
      {"ext", "\x81\x61\xBF\xEC"},  // an extension character whose trail byte reads 'a', then 快
      {"dhl", "DHL"},
  };
}

std::vector<std::string> Codes(const std::vector<TextTable::Row>& rows) {
  std::vector<std::string> codes;
  for (const auto& r : rows) codes.push_back(r[kCompanyCodeColumn]);
  return codes;
}

TEST(CompanySearch, Table) {
  const struct {
    const char* typed;
    std::vector<std::string> codes;
  } cases[] = {
      {"yt", {"yuantong", "yty"}},
      {"YT", {"yuantong", "yty"}},
      {"yT", {"yuantong", "yty"}},
      {"sd", {"yuantong"}},
      {"ems", {"ems"}},
      {"zgyzems", {"ems"}},
      {"dhl", {"dhl"}},
      {"k", {"fullwidth", "ext"}},
      {"a", {}},  // neither the full-width A nor a trail byte 'a' is a letter to match
      {"qq", {}},
      {"", {"yuantong", "shunfeng", "ems", "yty", "fullwidth", "ext", "dhl"}},
  };
  const auto companies = Companies();
  for (const auto& c : cases) {
    EXPECT_EQ(Codes(SearchCompaniesByInitials(companies, c.typed)), c.codes) << c.typed;
  }
}

TEST(CompanySearch, RowsCarryCodeAndNameOfTheirCompany) {
  const auto rows = SearchCompaniesByInitials(Companies(), "sfsy");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (TextTable::Row{"shunfeng", G("顺丰速运")}));
}

TEST(CompanySearch, EmptyListGivesNoRows) {
  EXPECT_TRUE(SearchCompaniesByInitials({}, "yt").empty());
}

TEST(CompanySearch, DoubleByteDetection) {
  const struct {
    std::string text;
    bool expected;
  } cases[] = {
      {"", false},
      {"yt", false},
      {G("圆"), true},
      {"y" + G("圆") + "t", true},
      {G("Ａ"), true},
      {std::string("yt\xB0", 3), false},  // a lone lead byte at the end is no character
  };
  for (const auto& c : cases) EXPECT_EQ(HasDoubleByteCharacter(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace zentrova
