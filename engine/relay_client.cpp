/*
 * Builds, signs and posts relay requests for one relay endpoint and judges the replies. The
 * settings and the relay URL are fixed when the object is made and only read afterwards. A search
 * is split into ExchangeSearch, which does the HTTP exchange, and the static JudgeSearchAnswer,
 * which reads the reply; QueryTracking runs both in turn.
 */
#include "engine/relay_client.h"

#include "engine/relay_protocol.h"

namespace zentrova {

namespace {

std::string RelayUrlOf(const RelaySettings& settings) {
  return "http://" + settings.host + ":" + std::to_string(settings.port) + std::string(kRelayPath);
}

}  // namespace

RelayClient::RelayClient(const std::filesystem::path& programFolder)
    : settings_(LoadRelaySettings(programFolder)), relayUrl_(RelayUrlOf(settings_)) {}

RelayClient::RelayClient(RelaySettings settings)
    : settings_(std::move(settings)), relayUrl_(RelayUrlOf(settings_)) {}

// A settings error comes first, then a missing host, then whatever the key reports.
std::string RelayClient::Problem() const {
  if (!settings_.error.empty()) return settings_.error;
  if (settings_.host.empty()) return "relay.cfg names no host=";
  return settings_.key.Problem();
}

std::string RelayClient::TableUrl() const {
  return "http://" + settings_.host + ":" + std::to_string(settings_.tablePort) + std::string(kCourierTablePath);
}

SignedRequest RelayClient::Sign(std::string_view data) const { return SignRelayRequest(data, settings_.key); }

// With no host, a BadUrl reply is returned and no request is sent.
HttpReply RelayClient::Post(std::string body) const {
  if (settings_.host.empty()) {
    HttpReply reply;
    reply.error = HttpError::BadUrl;
    reply.errorText = "relay.cfg names no host=";
    return reply;
  }
  HttpRequest request;
  request.url = RelayUrl();
  request.method = HttpMethod::kPost;
  request.postBytes = std::move(body);  // what the post text would be copied to
  request.noRedirect = true;
  request.maxBody = kMaxRelayReply;
  return RequestHttpBytes(request);
}

std::string RelayClient::ExchangeSearch(std::string_view code, std::string_view number) const {
  const SignedRequest signature = Sign(BuildSearchData(code, number));
  // A failed signature gives an empty body, which JudgeSearchAnswer reads as a failed query.
  if (!signature.ok) return {};
  HttpReply reply = Post(BuildSearchBody(code, number, signature.signature));
  // The body counts up to its first zero byte, as the judging reads it.
  if (!reply.Succeeded() || reply.body.empty() || reply.body.front() == '\0') return {};
  return std::move(reply.body);
}

std::string RelayClient::JudgeSearchAnswer(const std::string& body) {
  // Empty means the exchange gave nothing usable.
  return body.empty() ? std::string(kQueryFailedText) : JudgeSearchReply(body);
}

std::string RelayClient::QueryTracking(std::string_view code, std::string_view number) const {
  std::string body = ExchangeSearch(code, number);
  std::string judged = JudgeSearchAnswer(body);
  // The body is handed back to the HTTP layer only after judging, since JudgeSearchReply reads it.
  RecycleHttpBody(std::move(body));
  return judged;
}

std::string RelayClient::PushSubscription(std::string_view code, std::string_view number) const {
  const SignedRequest signature = Sign(BuildPushData(code, number));
  if (!signature.ok) return std::string(kSubscribeFailedText);
  HttpReply reply = Post(BuildPushBody(code, number, signature.signature));
  // Transport failures and failed signatures give the same text; only a reply that arrived is
  // judged further.
  if (!reply.Succeeded()) return std::string(kSubscribeFailedText);
  std::string judged = JudgePushReply(reply.body);
  RecycleHttpBody(std::move(reply.body));
  return judged;
}

}  // namespace zentrova
