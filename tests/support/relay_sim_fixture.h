// Test support: starts the relay-sim command on 127.0.0.1 with a free port, a fresh access key and a
// temporary program folder whose relay.cfg points at it; stops it and removes the folder at the end.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zentrova::test_support {

struct RelaySimOptions {
  int latency_ms = 0;
  int jitter_ms = 0;
  double fault_rate = 0.0;
  bool require_push = false;
  bool hold = false;       // relay answers wait, in flight, until Release()
  std::size_t reply_bytes = 0;  // search replies grown to this size; 0: as they are
  bool empty_padding = false;   // grown with empty traces ({},) rather than copies of the first
  int exit_after_s = 600;  // a backstop only: the fixture stops the process itself
  std::string key;         // 16 digits; a random key when empty
};

struct RelaySimStats {
  std::map<std::string, std::int64_t> requests;  // search, push, pushmany, other, table
  std::map<std::string, std::int64_t> faults;    // drop, http500, stall
  std::int64_t refused_signatures = 0;
  std::int64_t in_flight = 0;
  std::int64_t peak_in_flight = 0;
  std::vector<std::string> numbers;  // in the order they arrived
};

class RelaySimProcess {
 public:
  explicit RelaySimProcess(RelaySimOptions options = {});
  ~RelaySimProcess();
  RelaySimProcess(const RelaySimProcess&) = delete;
  RelaySimProcess& operator=(const RelaySimProcess&) = delete;

  bool ok() const { return port_ > 0; }
  const std::string& error() const { return error_; }  // why it did not start
  int port() const { return port_; }
  std::string base_url() const;                            // "http://127.0.0.1:PORT"
  const std::filesystem::path& folder() const { return folder_; }  // holds relay.cfg and the key file
  const std::string& key() const { return key_; }

  // Rewrites relay.cfg with another key (e.g. a wrong one); the server keeps its own.
  bool WriteRelayConfig(const std::string& key) const;

  std::optional<RelaySimStats> Stats() const;
  bool ResetStats() const;
  // Relay answers from now on wait, in flight, until Release(): a run stays busy while the test acts.
  bool HoldAll() const;
  bool Release() const;
  // Waits until `count` relay requests are in flight at once; false after 30 s (or when the
  // server cannot be asked), with the reason in `why`.
  bool WaitForInFlight(std::int64_t count, std::string* why = nullptr) const;
  void Stop();  // ends the process (SIGTERM) and waits for it

 private:
  std::filesystem::path folder_;
  std::string key_;
  std::string error_;
  pid_t pid_ = -1;
  int stdout_fd_ = -1;
  int port_ = 0;
};

// Path of the built relay-sim command.
std::string RelaySimPath();

}  // namespace zentrova::test_support
