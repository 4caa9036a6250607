// The courier table of the relay host: downloaded from "/Com.txt" on the table port, decoded from
// %XX escapes and UTF-8 once, and cut into (code, name) rows in table order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

class RelayClient;

struct CourierCompany {
  std::string code;  // GBK, exactly as matched
  std::string name;  // GBK, exactly as matched
};

// Every <tr><td>code</td><td>name</td></tr> row of a GBK text, in order: tags in this case only,
// cells may span line breaks, each cell the shortest text that lets the row match.
std::vector<CourierCompany> CutCourierTable(std::string_view text);

// Downloads and cuts the table. An unreachable host or an empty body gives no rows; the reply's
// HTTP status is not looked at.
std::vector<CourierCompany> LoadCourierCompanyList(const RelayClient& relay);

}  // namespace zentrova
