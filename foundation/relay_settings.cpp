#include "foundation/relay_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "foundation/file_io.h"
#include "foundation/signature.h"

namespace zentrova {
namespace {

std::string_view TrimAscii(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// A port written in plain decimal digits, 1..65535; 0 when it is not one.
int ReadPort(std::string_view value) {
  if (value.empty() || value.size() > 5) return 0;
  int port = 0;
  for (char c : value) {
    if (c < '0' || c > '9') return 0;
    port = port * 10 + (c - '0');
  }
  return port <= 65535 ? port : 0;
}

}  // namespace

AccessKey AccessKey::FromText(std::string_view value) {
  AccessKey key;
  value = TrimAscii(value);
  const bool digits = value.size() == 16 &&
                      std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) {
    key.digits_ = value;
    key.problem_.clear();
  } else {
    key.problem_ = "relay.cfg: key= must be exactly 16 digits";
  }
  return key;
}

namespace {

// Why relay.cfg at `path` cannot be used, or nullopt when it is a regular file
// (or a link to one) of a usable size; `mode` then receives its permission bits.
// Looked at before it is opened, so that a FIFO in its place cannot hang the program.
std::optional<std::string> SettingsFileProblem(const std::filesystem::path& path, mode_t& mode) {
  struct stat link {};
  if (::lstat(path.c_str(), &link) != 0) {
    if (errno == ENOENT) return "relay.cfg is missing from the program folder";
    return std::string("relay.cfg cannot be reached: ") + std::strerror(errno);
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    if (S_ISLNK(link.st_mode) && errno == ENOENT) return "relay.cfg is a link to a file that does not exist";
    return std::string("relay.cfg cannot be reached: ") + std::strerror(errno);
  }
  if (!S_ISREG(st.st_mode)) return "relay.cfg is not a regular file";
  if (static_cast<uintmax_t>(st.st_size) > kMaxRelaySettingsBytes) return "relay.cfg is larger than 64 KiB";
  if (::access(path.c_str(), R_OK) != 0) return std::string("relay.cfg cannot be read: ") + std::strerror(errno);
  mode = st.st_mode;
  return std::nullopt;
}

}  // namespace

RelaySettings LoadRelaySettings(const std::filesystem::path& programFolder) {
  RelaySettings settings;
  const auto path = programFolder / kRelaySettingsFile;
  mode_t mode = 0;
  if (auto problem = SettingsFileProblem(path, mode)) {
    settings.error = std::move(*problem);
    settings.key.problem_ = settings.error;
    return settings;
  }
  // Checked again on the open file: it may have been replaced since it was looked at.
  const auto content = ReadWholeFile(path, kMaxRelaySettingsBytes);
  if (!content) {
    settings.error = "relay.cfg cannot be read";
    settings.key.problem_ = settings.error;
    return settings;
  }
  settings.othersMayRead = (mode & (S_IRWXG | S_IRWXO)) != 0;
  std::string_view rest(*content);
  while (!rest.empty()) {
    const size_t end = std::min(rest.find('\n'), rest.size());
    const std::string_view line = TrimAscii(rest.substr(0, end));
    rest.remove_prefix(std::min(end + 1, rest.size()));
    const size_t eq = line.find('=');
    if (line.empty() || line.front() == '#' || eq == std::string_view::npos) continue;
    const std::string_view name = TrimAscii(line.substr(0, eq));
    const std::string_view value = TrimAscii(line.substr(eq + 1));
    if (name == "host") {
      settings.host = value;
    } else if (name == "port" || name == "table_port") {
      const int port = ReadPort(value);
      if (port == 0) {
        settings.error = "relay.cfg: " + std::string(name) + "= must be a port number (1-65535)";
      } else {
        (name == "port" ? settings.port : settings.tablePort) = port;
      }
    } else if (name == "key") {
      settings.key = AccessKey::FromText(value);
    }
  }
  return settings;
}

std::string OthersMayReadWarning() {
  return "relay.cfg can be read by other users of this computer and holds the access key; "
         "make it private with: chmod 600 relay.cfg";
}

SignedRequest SignRelayRequest(std::string_view unsignedJson, const AccessKey& key) {
  SignedRequest result;
  if (!key.IsUsable()) {
    result.error = key.Problem();
    return result;
  }
  std::string input(unsignedJson);
  input += key.digits_;
  result.signature = SignRequest(input);
  // Leave no copy of the key behind in freed memory.
  std::fill(input.begin(), input.end(), '\0');
  if (result.signature.size() != 44) {
    result.signature.clear();
    result.error = "MD5 is not available for signing";
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace zentrova
