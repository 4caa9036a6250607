// Test texts: GBK from UTF-8 literals, and trace digests as the relay query
// hands them to the row worker.
#pragma once

#include <string>
#include <string_view>

#include "foundation/gbk.h"

namespace zentrova::testing {

inline std::string G(std::string_view utf8) { return Utf8ToGbk(utf8); }

// `count` numbers, `prefix` followed by first, first + 1, ..., one per CR LF
// line, as a number box holds them.
inline std::string NumberLines(int count, std::string_view prefix = "N", int first = 1) {
  std::string text;
  for (int i = first; i < first + count; ++i) text += std::string(prefix) + std::to_string(i) + "\r\n";
  return text;
}

inline std::string Trace(std::string_view time, std::string_view description) {
  return "time=" + std::string(time) + "&&context=" + std::string(description) + "&&";
}

inline std::string Digest(std::string_view state, std::string_view firstTrace,
                          std::string_view latestTrace, std::string_view whole) {
  return "%State%" + std::string(state) + G("%发出物流信息%") + std::string(firstTrace) +
         G("%最新物流信息%") + std::string(latestTrace) + G("%全部%") + std::string(whole) + "%";
}

// A parcel first seen at `first` and last seen at `latest` with `description`.
inline std::string Parcel(std::string_view description,
                          std::string_view first = "2016-08-01 10:00:00",
                          std::string_view latest = "2016-08-02 10:30:00",
                          std::string_view state = "2", std::string_view whole = "{}") {
  return Digest(state, Trace(first, G("已揽收")), Trace(latest, description), whole);
}

}  // namespace zentrova::testing
