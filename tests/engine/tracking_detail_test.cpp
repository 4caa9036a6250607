/*
 * Tests how a relay's JSON reply becomes the GBK tracking detail text: a header line, then each
 * trace as a time line, an indented description and a blank line. TrackingDetailText is fed
 * replies directly, and a result of nullopt means the lookup ends silently. The DetailRelay
 * fixture runs a relay simulator in this process with a fixed clock, writes relay.cfg in a temp
 * folder pointing at it, and calls LookupTrackingDetail through a RelayClient. The expected text
 * is built from the simulator's own histories. Rewriting the config between lookups changes the
 * key used by later requests.
 */
#include "engine/tracking_detail.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/relay_client.h"
#include "foundation/gbk.h"
#include "relay_sim.h"
#include "replies.h"

namespace zentrova {
namespace {

// The header alone is what a failed or unreadable reply yields.
const std::string kHeader = Utf8ToGbk("快递单号：N1   快递公司：中通   查询时间：2016-08-06 09:05:07\r\n\r\n");

// The number, company, date and time are fixed so that every case can be compared against kHeader.
std::optional<std::string> Detail(std::string_view reply) {
  return TrackingDetailText(reply, "N1", Utf8ToGbk("中通"), "2016-08-06", "09:05:07");
}

// The traces keep the reply's order, and the escaped descriptions come out as GBK text.
TEST(TrackingDetailText, ThreeTracesInTheReplysOrder) {
  const std::string reply =
      "{\"Success\":\"1\",\"State\":\"3\",\"Traces\":["
      "{\"AcceptTime\":\"2016-08-01 10:00:00\",\"AcceptStation\":\"\\u5df2\\u63fd\\u6536\"},"
      "{\"AcceptTime\":\"2016-08-02 11:00:00\",\"AcceptStation\":\"\\u8fd0\\u8f93\\u4e2d\"},"
      "{\"AcceptTime\":\"2016-08-03 12:00:00\",\"AcceptStation\":\"\\u5df2\\u7b7e\\u6536\"}]}";
  EXPECT_EQ(Detail(reply), kHeader + Utf8ToGbk("2016-08-01 10:00:00\r\n    已揽收\r\n\r\n"
                                               "2016-08-02 11:00:00\r\n    运输中\r\n\r\n"
                                               "2016-08-03 12:00:00\r\n    已签收\r\n\r\n"));
}

// Replies that give nullopt differ from those that give the header alone. Null or empty traces and
// some Reason texts end the lookup, while failures and unparsable replies still give the header.
TEST(TrackingDetailText, Cases) {
  struct Case {
    const char* name;
    std::string reply;
    std::optional<std::string> detail;  // nullopt: the lookup ends silently
  };
  const Case cases[] = {
      {"failed request: the header alone", "", kHeader},
      {"traces false is no error answer", "{\"Success\":false,\"Traces\":false}", kHeader},
      {"no traces member", "{\"Success\":\"1\",\"State\":\"0\"}", kHeader},
      {"not JSON", "<html>busy</html>", kHeader},
      {"not pushed (escaped)", "{\"Reason\":\"\\u6682\\u672a\\u63a8\\u9001\"}", std::nullopt},
      {"traces null", "{\"Success\":true,\"Traces\":null}", std::nullopt},
      {"traces empty", "{\"Success\":true,\"Traces\":[]}", std::nullopt},
      {"missing code in UTF-8", "{\"Success\":false,\"Reason\":\"缺少Code或Item信息\"}", std::nullopt},
      {"missing code escaped is looked for in UTF-8 only",
       "{\"Success\":false,\"Reason\":\"\\u7f3a\\u5c11Code\\u6216Item\\u4fe1\\u606f\"}", kHeader},
      {"Error-Key even with traces",
       "{\"Success\":\"1\",\"Reason\":\"Error-Key\",\"Traces\":[{\"AcceptTime\":\"t\",\"AcceptStation\":\"s\"}]}",
       std::nullopt},
      {"no traces text", "{\"Reason\":\"\\u65e0\\u7269\\u6d41\\u4fe1\\u606f\"}", std::nullopt},
      {"push failed text", "{\"Reason\":\"\\u63a8\\u9001\\u5931\\u8d25\"}", std::nullopt},
      {"error-key in another case is not the answer", "{\"Success\":\"1\",\"Reason\":\"error-key\"}", kHeader},
      {"line breaks removed when Success is not 1",
       "{\"Success\":true,\r\n\"Traces\":[{\"AcceptTime\":\"t1\",\"AcceptStation\":\"a\r\nb\"}]}",
       kHeader + "t1\r\n    ab\r\n\r\n"},
      {"escaped line breaks removed too",
       "{\"Success\":true,\"Traces\":[{\"AcceptTime\":\"t1\",\"AcceptStation\":\"a\\r\\nb\"}]}",
       kHeader + "t1\r\n    ab\r\n\r\n"},
      {"quotes around the bracketed words",
       "{\"Success\":\"1\",\"Traces\":[{\"AcceptTime\":\"t\",\"AcceptStation\":\"\\u3010\\\"x\\\"\\u3011\"}]}",
       kHeader + Utf8ToGbk("t\r\n    【x】\r\n\r\n")},
      {"escaped quote inside a description",
       "{\"Success\":\"1\",\"Traces\":[{\"AcceptTime\":\"t\",\"AcceptStation\":\"say \\\"hi\\\" \\u5230\"}]}",
       kHeader + Utf8ToGbk("t\r\n    say \"hi\" 到\r\n\r\n")},
      {"bytes after a zero byte are not read",
       std::string("{\"Success\":\"1\"}") + std::string(1, '\0') + "Error-Key", kHeader},
  };
  // SCOPED_TRACE names the failing case in the output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Detail(c.reply), c.detail);
  }
}

constexpr const char* kKey = "3141592653589793";
// The same fixed time drives the simulator's clock and HistoryFor, so the expected trace times
// match the served ones.
constexpr std::time_t kNow = 1796000000;

// A relay-sim in this process with a fixed "now", and a program folder whose relay.cfg points at it.
class DetailRelay : public ::testing::Test {
 protected:
  DetailRelay() {
    relaysim::Options options;
    options.key = kKey;
    options.clock = [] { return kNow; };
    server_ = std::make_unique<relaysim::Server>(std::move(options));
    // If Start fails, port_ stays 0, and every test stops at ASSERT_GT.
    port_ = server_->Start(0).value_or(0);
    folder_ = std::filesystem::temp_directory_path() /
              ("zentrova_detail_" + std::to_string(::getpid()) + "_" + std::to_string(port_));
    std::filesystem::create_directories(folder_);
    WriteConfig(kKey);
  }
  ~DetailRelay() override {
    server_->Stop();
    std::filesystem::remove_all(folder_);
  }
  void WriteConfig(const std::string& key) const {
    // Binary mode writes the CR LF pairs unchanged. Both ports point at the one simulator, and
    // each call replaces the whole file.
    std::ofstream(folder_ / "relay.cfg", std::ios::binary)
        << "host=127.0.0.1\r\nport=" << port_ << "\r\ntable_port=" << port_ << "\r\nkey=" << key << "\r\n";
  }
  std::optional<std::string> Lookup(const std::string& number) const {
    // The clock matches the time in HeaderFor, so headers compare exactly.
    FakeClock clock({2016, 8, 6, 9, 5, 7});
    return LookupTrackingDetail(RelayClient(folder_), "ZTO", number, Utf8ToGbk("中通"), clock);
  }
  static std::string HeaderFor(const std::string& number) {
    return Utf8ToGbk("快递单号：") + number + Utf8ToGbk("   快递公司：中通   查询时间：2016-08-06 09:05:07\r\n\r\n");
  }

  std::unique_ptr<relaysim::Server> server_;
  int port_ = 0;
  std::filesystem::path folder_;
};

TEST_F(DetailRelay, EveryTraceOfAHistory) {
  ASSERT_GT(port_, 0);
  for (const std::string number : {"SIM-SIGNED-1", "SIM-PRETTY-2", "SIM-BREAKS-3", "SIM-QUOTE-4", "SIM-PHOTO-5"}) {
    SCOPED_TRACE(number);
    // The expected detail is rebuilt from the history the simulator serves for this number.
    const relaysim::History history = relaysim::HistoryFor(number, kNow);
    ASSERT_GE(history.traces.size(), 2u);
    std::string expected = HeaderFor(number);
    for (const relaysim::Trace& trace : history.traces) {
      std::string station = Utf8ToGbk(trace.station);
      // Line breaks go when "Success" is not "1"; the quotes around bracketed words always.
      if (!history.success_one) {
        std::string kept;
        for (char c : station)
          if (c != '\r' && c != '\n') kept += c;
        station = kept;
      }
      expected += relaysim::FormatLocalTime(trace.when) + "\r\n    " + station + "\r\n\r\n";
    }
    std::optional<std::string> detail = Lookup(number);
    ASSERT_TRUE(detail.has_value());
    // For photo numbers, the test checks only that no quote is left and that the header is intact.
    if (number.rfind("SIM-PHOTO", 0) == 0) {
      // The relay's quotes around the photo words and inside 【】 are taken out.
      EXPECT_EQ(detail->find('"'), std::string::npos);
      EXPECT_EQ(detail->substr(0, HeaderFor(number).size()), HeaderFor(number));
    } else {
      EXPECT_EQ(*detail, expected);
    }
  }
}

TEST_F(DetailRelay, ErrorAnswersAndFailures) {
  ASSERT_GT(port_, 0);
  EXPECT_EQ(Lookup("SIM-NULL-1"), std::nullopt);
  EXPECT_EQ(Lookup("SIM-EMPTY-1"), std::nullopt);
  EXPECT_EQ(Lookup("SIM-NOTPUSHED-1"), std::nullopt);
  EXPECT_EQ(Lookup("SIM-FALSE-1"), HeaderFor("SIM-FALSE-1"));
  EXPECT_EQ(Lookup("SIM-500-1"), HeaderFor("SIM-500-1"));
  // A key the relay does not take: its Error-Key answer ends the lookup silently.
  WriteConfig("1111111111111111");
  EXPECT_EQ(Lookup("SIM-SIGNED-1"), std::nullopt);
  // No usable key: no request goes out, as a failed one.
  WriteConfig("12");
  EXPECT_EQ(Lookup("SIM-SIGNED-1"), HeaderFor("SIM-SIGNED-1"));
}

}  // namespace
}  // namespace zentrova
