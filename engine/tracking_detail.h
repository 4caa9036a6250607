// The detail lookup of one number: the same signed "search" request as a
// query, and a readable text of the reply's whole trace list (a header line,
// then each trace's time and place). The relay's error answers give no text,
// so the caller ends silently; a request that gets no reply gives the header
// alone. Texts are GBK, lines end in CR LF.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/relay_client.h"
#include "foundation/clock.h"

namespace zentrova {

// The text for a reply body (bytes as they came; empty for a failed request):
// "快递单号：" number "   快递公司：" company "   查询时间：" date " " time, an
// empty line, then per trace its "AcceptTime", CR LF, four blanks and its
// "AcceptStation", CR LF CR LF. Nothing for the relay's error answers.
std::optional<std::string> TrackingDetailText(std::string_view replyBody, std::string_view number,
                                              std::string_view companyName, std::string_view date,
                                              std::string_view time);

// Sends the request and builds the text. The time in the header is the one at
// which the lookup began, the date the one at which the reply was in. Blocks
// for the HTTP exchange; safe on any thread.
std::optional<std::string> LookupTrackingDetail(const RelayClient& relay, std::string_view code,
                                                std::string_view number, std::string_view companyName,
                                                const Clock& clock);

}  // namespace zentrova
