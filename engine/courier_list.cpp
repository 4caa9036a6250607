#include "engine/courier_list.h"

#include "engine/relay_client.h"
#include "foundation/codec.h"
#include "foundation/http_client.h"
#include "foundation/text.h"

namespace zentrova {

std::vector<CourierCompany> CutCourierTable(std::string_view text) {
  static constexpr std::string_view kRowStart = "<tr><td>";
  static constexpr std::string_view kCellBreak = "</td><td>";
  static constexpr std::string_view kRowEnd = "</td></tr>";
  std::vector<CourierCompany> rows;
  int from = 1;  // 1-based, as FindText counts
  for (;;) {
    const int start = FindText(text, kRowStart, from);
    if (start < 0) break;
    const int codeAt = start + static_cast<int>(kRowStart.size());
    // The shortest first cell whose row can end: the first cell break with a row end after it. A
    // later cell break has fewer row ends after it, so when the first one fails every later start
    // fails too and the scan is over.
    const int cellBreak = FindText(text, kCellBreak, codeAt);
    if (cellBreak < 0) break;
    const int nameAt = cellBreak + static_cast<int>(kCellBreak.size());
    const int end = FindText(text, kRowEnd, nameAt);
    if (end < 0) break;
    rows.push_back(CourierCompany{std::string(text.substr(codeAt - 1, cellBreak - codeAt)),
                                  std::string(text.substr(nameAt - 1, end - nameAt))});
    from = end + static_cast<int>(kRowEnd.size());
  }
  return rows;
}

std::vector<CourierCompany> LoadCourierCompanyList(const RelayClient& relay) {
  if (relay.settings().host.empty()) return {};
  // Taken as bytes, so that the table is turned from UTF-8 into GBK exactly once, after its %XX
  // escapes are decoded (a text download would already have converted the plain parts).
  const HttpReply reply = RequestHttpBytes(relay.TableUrl(), HttpMethod::kGet);
  if (!reply.Exchanged()) return {};
  return CutCourierTable(DecodeUrlText(reply.body, true));
}

}  // namespace zentrova
