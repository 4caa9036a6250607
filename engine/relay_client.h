// Sends the relay protocol's requests to the endpoint named in relay.cfg of the program folder and
// judges the replies. One object serves every thread: its calls share nothing but the settings,
// read once when it is made.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "foundation/http_client.h"
#include "foundation/relay_settings.h"

namespace zentrova {

inline constexpr std::string_view kRelayPath = "/index.php/Home/Push/index";
inline constexpr std::string_view kCourierTablePath = "/Com.txt";
// A relay reply is a few kilobytes (200 traces are about 40 KB); a longer one fails its request, so
// that many rows in flight at once cannot hold more than this each.
inline constexpr size_t kMaxRelayReply = 1u << 20;

class RelayClient {
 public:
  explicit RelayClient(const std::filesystem::path& programFolder);
  explicit RelayClient(RelaySettings settings);

  const RelaySettings& settings() const { return settings_; }
  // Why no request can be sent (no host, a bad relay.cfg, no usable key); empty when all is well.
  std::string Problem() const;

  const std::string& RelayUrl() const { return relayUrl_; }  // "http://host:port/index.php/Home/Push/index"
  std::string TableUrl() const;  // "http://host:table_port/Com.txt"

  // The signature of a data text under the access key of relay.cfg (an error without a usable key).
  SignedRequest Sign(std::string_view data) const;
  // POSTs a body text to the relay endpoint. A redirect is not followed (the signed request goes to
  // the relay of relay.cfg and nowhere else), and a reply longer than kMaxRelayReply fails.
  // The body is taken over, not copied: every row of a run posts one.
  HttpReply Post(std::string body) const;

  // "search" for one number: a TraceDigest, one of the relay's error texts, or kQueryFailedText
  // when the request got no usable reply. Blocks for the HTTP exchange. It is the two parts a query
  // run calls, one after the other: the run exchanges on its worker and judges on its finishing
  // thread (engine/query_run.h).
  std::string QueryTracking(std::string_view code, std::string_view number) const;
  // The exchange: the body of the relay's reply when there is one to judge, else nothing.
  std::string ExchangeSearch(std::string_view code, std::string_view number) const;
  // The judging: what QueryTracking gives for such a body (kQueryFailedText for none).
  static std::string JudgeSearchAnswer(const std::string& body);
  // "push" for one number: kSubscribedText, kAlreadySubscribedText, kErrorKeyText (the signature was
  // refused) or kSubscribeFailedText.
  std::string PushSubscription(std::string_view code, std::string_view number) const;

 private:
  RelaySettings settings_;
  std::string relayUrl_;  // RelayUrl(), made once: every row's request goes there
};

}  // namespace zentrova
