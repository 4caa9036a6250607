// The relay endpoint and access key, read from "relay.cfg" in the program
// folder (lines host=, port=, table_port=, key=). The key is kept inside this
// unit: it is only ever used to sign, never returned, logged or shown, and
// error texts never quote it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace zentrova {

inline constexpr std::string_view kRelaySettingsFile = "relay.cfg";
// A settings file of a few lines; a longer one is refused unread.
inline constexpr size_t kMaxRelaySettingsBytes = 64 * 1024;

class AccessKey;
struct SignedRequest;
struct RelaySettings;
RelaySettings LoadRelaySettings(const std::filesystem::path& programFolder);
SignedRequest SignRelayRequest(std::string_view unsignedJson, const AccessKey& key);

class AccessKey {
 public:
  AccessKey() = default;
  // Takes the value of a key= line; anything but exactly 16 ASCII digits is refused.
  static AccessKey FromText(std::string_view value);

  bool IsUsable() const { return problem_.empty(); }
  // Why the key cannot sign (empty when it can); never holds the key.
  const std::string& Problem() const { return problem_; }

 private:
  friend SignedRequest SignRelayRequest(std::string_view, const AccessKey&);
  friend RelaySettings LoadRelaySettings(const std::filesystem::path&);
  std::string digits_;
  std::string problem_ = "relay.cfg holds no key= line";
};

struct RelaySettings {
  std::string host;    // empty when relay.cfg names none
  int port = 88;       // relay requests
  int tablePort = 80;  // courier-table download
  AccessKey key;
  // Problems with the file other than the key (missing, a dangling link, not a
  // regular file, too long, unreadable, a bad port); the key's own problem is
  // reported when a request is to be signed.
  std::string error;
  // Group or other users have access to the file (and so to the key): the
  // program says so once at start (OthersMayReadWarning), and goes on.
  bool othersMayRead = false;
};

// Reads `programFolder`/relay.cfg. A file that cannot be used gives the
// defaults, no host, no usable key and `error` saying why.
RelaySettings LoadRelaySettings(const std::filesystem::path& programFolder);

// What the program prints once at start when `othersMayRead` is set (ASCII).
std::string OthersMayReadWarning();

struct SignedRequest {
  bool ok = false;
  std::string signature;  // 44 characters when ok
  std::string error;      // when not ok: why (never quotes the key)
};

// Signs `unsignedJson` followed by the access key. Without a usable key the
// result is an error, never an empty signature.
SignedRequest SignRelayRequest(std::string_view unsignedJson, const AccessKey& key);

}  // namespace zentrova
