// The local relay server: serves the courier table and answers "search", "push" and "pushmany" on
// 127.0.0.1 only, with optional latency, jitter and faults, and counts what it was sent.
// Runs in-process (tests) or behind the relay-sim command.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zentrova::relaysim {

inline constexpr const char* kRelayPath = "/index.php/Home/Push/index";
inline constexpr const char* kTablePath = "/Com.txt";
inline constexpr const char* kStatsPath = "/stats";        // GET: statistics as JSON
inline constexpr const char* kStatsResetPath = "/stats/reset";  // POST: statistics back to zero
inline constexpr const char* kHoldPath = "/hold";        // POST: relay answers wait until released
inline constexpr const char* kReleasePath = "/release";  // POST: held and later relay answers go
// GET ?at-least=N: answers {"in_flight":n} once N relay requests are in flight, or after 5 s.
inline constexpr const char* kInFlightPath = "/in-flight";

struct Options {
  std::string key;            // 16 decimal digits
  int latency_ms = 0;         // added to every relay answer
  int jitter_ms = 0;          // latency varies by up to this much either way
  double fault_rate = 0.0;    // share of relay requests that get a fault (drop, HTTP 500 or stall)
  int stall_ms = 40000;       // a stall outlasts the client's 30 s whole-exchange time-out
  bool require_push = false;  // "search" answers not-pushed until the number was pushed
  bool hold = false;          // start holding: relay answers wait (counted, in flight) until Release()
  int threads = 1024;         // connections served at once: the largest thread limit a benchmark uses
  std::size_t reply_bytes = 0;  // search replies grown to this size (PaddedReply); 0: as they are
  bool empty_padding = false;   // grown with empty traces ({},) rather than copies of the first
  std::function<std::time_t()> clock;  // "now" for histories; the system clock when empty
};

struct Statistics {
  std::map<std::string, std::int64_t> requests;  // per action: search, push, pushmany, other; and table
  std::map<std::string, std::int64_t> faults;    // drop, http500, stall
  std::int64_t refused_signatures = 0;
  std::int64_t in_flight = 0;
  std::int64_t peak_in_flight = 0;               // relay requests being answered at once, at most
  std::vector<std::string> numbers;              // tracking numbers in the order they arrived
};

// The statistics as the stats endpoint writes them.
std::string StatisticsJson(const Statistics& s);

class Server {
 public:
  explicit Server(Options options);
  ~Server();  // stops
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and serves on a thread of its own.
  // Returns the bound port, or nothing when the port cannot be bound or the key is malformed.
  std::optional<int> Start(int port);
  // Ends every stall and latency wait and stops serving; returns when the serving thread has ended.
  void Stop();

  int port() const;
  Statistics Stats() const;
  void ResetStats();
  // Relay requests arriving from now on are counted and then wait, in flight, until Release()
  // (or Stop()): a test keeps a run busy for as long as it needs, whatever the machine's speed.
  void HoldAll();
  void Release();
  // Waits until `done` holds for the statistics (each change is looked at); false after `limit`.
  bool WaitUntil(const std::function<bool(const Statistics&)>& done, std::chrono::milliseconds limit);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace zentrova::relaysim
