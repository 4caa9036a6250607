#include "relay_sim.h"

#include <httplib.h>

#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <random>
#include <set>
#include <system_error>
#include <thread>

#include "replies.h"

namespace zentrova::relaysim {

std::string StatisticsJson(const Statistics& s) {
  nlohmann::ordered_json j;
  j["requests"] = s.requests;
  j["faults"] = s.faults;
  j["refused_signatures"] = s.refused_signatures;
  j["in_flight"] = s.in_flight;
  j["peak_in_flight"] = s.peak_in_flight;
  j["numbers"] = s.numbers;
  return j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// Serves each connection on a thread of its own, up to `limit` at once: a
// thread is started only when none is idle, so a server that is asked little
// holds few threads, and one that is asked for many connections (a run of
// hundreds of threads, some of them stalled) serves them all at once.
class GrowingThreadPool : public httplib::TaskQueue {
 public:
  explicit GrowingThreadPool(std::size_t limit) : limit_(limit) {}
  ~GrowingThreadPool() override { shutdown(); }

  void enqueue(std::function<void()> job) override {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
    // Every waiting job needs a thread of its own: an idle one, or a new one while the limit allows.
    if (jobs_.size() > idle_ && threads_.size() < limit_) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        // No thread to be had: the job waits for one of those there are.
      }
    }
  }

  void shutdown() override {
    {
      std::lock_guard lock(mutex_);
      if (stopping_) return;
      stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }

 private:
  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      wake_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (jobs_.empty()) return;  // stopping, and nothing left to serve
      std::function<void()> job = std::move(jobs_.front());
      jobs_.pop_front();
      lock.unlock();
      job();
      lock.lock();
    }
  }

  const std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  std::vector<std::thread> threads_;  // joined by shutdown(); grows under mutex_ only
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

struct Server::Impl {
  Options options;
  httplib::Server http;
  std::thread thread;
  int bound_port = 0;
  int listen_socket = -1;

  mutable std::mutex mutex;  // guards everything below
  // Three kinds of waiter, each woken only by what it waits for: a request's
  // latency or stall ends early only when the server stops, a held answer waits
  // for the release, and watchers of the statistics wait for a count to change.
  // One shared condition would wake every request in flight at every arrival
  // and departure, which costs the square of the requests in flight.
  std::condition_variable stopped;   // Stop
  std::condition_variable released;  // Release, Stop
  std::condition_variable wake;      // statistics changed, Stop
  bool stopping = false;
  bool holding = false;
  Statistics stats;
  std::set<std::string> pushed;
  std::mt19937_64 rng{std::random_device{}()};

  explicit Impl(Options o) : options(std::move(o)), holding(options.hold) {}

  // Waits while answers are held; false when the server stopped.
  bool WaitWhileHeld() {
    std::unique_lock lock(mutex);
    released.wait(lock, [this] { return stopping || !holding; });
    return !stopping;
  }

  std::time_t Now() const { return options.clock ? options.clock() : std::time(nullptr); }

  // Waits for `ms` or until the server stops; false when it stopped.
  bool Wait(int ms) {
    std::unique_lock lock(mutex);
    return !stopped.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
  }

  int DrawLatency() {
    std::lock_guard lock(mutex);
    int ms = options.latency_ms;
    if (options.jitter_ms > 0) {
      ms += static_cast<int>(std::uniform_int_distribution<int>(-options.jitter_ms, options.jitter_ms)(rng));
    }
    return ms < 0 ? 0 : ms;
  }

  Fault DrawFault() {
    std::lock_guard lock(mutex);
    if (options.fault_rate <= 0 || std::uniform_real_distribution<double>(0, 1)(rng) >= options.fault_rate) {
      return Fault::None;
    }
    static constexpr Fault kinds[] = {Fault::Drop, Fault::Http500, Fault::Stall};
    return kinds[std::uniform_int_distribution<int>(0, 2)(rng)];
  }

  void Count(const std::string& what) {
    std::lock_guard lock(mutex);
    ++stats.requests[what];
  }

  void HandleTable(httplib::Response& res) {
    Count("table");
    res.set_content(CourierTableText(), "text/plain; charset=utf-8");
  }

  void HandleRelay(const httplib::Request& req, httplib::Response& res) {
    const nlohmann::json request = nlohmann::json::parse(req.body, nullptr, false);
    std::string action = "other";
    std::vector<std::string> numbers;
    if (request.is_object()) {
      if (auto a = request.find("action"); a != request.end() && a->is_string()) action = a->get<std::string>();
      if (auto n = request.find("no"); n != request.end()) {
        if (n->is_string()) numbers.push_back(n->get<std::string>());
        if (n->is_array()) {
          for (const auto& e : *n) {
            if (e.is_string()) numbers.push_back(e.get<std::string>());
          }
        }
      }
    }
    if (action != "search" && action != "push" && action != "pushmany") action = "other";
    // A request counts as in flight together with its numbers, so whoever
    // sees it in flight also sees which numbers it carries.
    {
      std::lock_guard lock(mutex);
      ++stats.requests[action];
      stats.numbers.insert(stats.numbers.end(), numbers.begin(), numbers.end());
      stats.peak_in_flight = std::max(stats.peak_in_flight, ++stats.in_flight);
    }
    wake.notify_all();
    struct CountOut {
      Impl* self;
      ~CountOut() {
        {
          std::lock_guard lock(self->mutex);
          --self->stats.in_flight;
        }
        self->wake.notify_all();
      }
    } count_out{this};

    Fault fault = numbers.size() == 1 ? FaultAskedBy(numbers.front()) : Fault::None;
    if (fault == Fault::None) fault = DrawFault();
    if (!WaitWhileHeld() || !Wait(DrawLatency())) return Drop(res);
    switch (fault) {
      case Fault::None:
        break;
      case Fault::Http500:
        NoteFault("http500");
        res.status = 500;
        res.set_content("Internal Server Error", "text/plain");
        return;
      case Fault::Drop:
        NoteFault("drop");
        return Drop(res);
      case Fault::Stall:
        NoteFault("stall");
        Wait(options.stall_ms);
        return Drop(res);
    }
    res.set_content(Answer(req.body, request, action, numbers), "text/html; charset=utf-8");
  }

  void NoteFault(const char* what) {
    {
      std::lock_guard lock(mutex);
      ++stats.faults[what];
    }
    wake.notify_all();
  }

  // The connection ends after the status line and headers, before the body the headers announce.
  static void Drop(httplib::Response& res) {
    res.set_content_provider(
        64, "text/html", [](std::size_t, std::size_t, httplib::DataSink&) { return false; });
  }

  std::string Answer(const std::string& body, const nlohmann::json& request, const std::string& action,
                     const std::vector<std::string>& numbers) {
    const auto signed_body = SplitSignedBody(body);
    if (!signed_body || !SignatureMatches(signed_body->data, options.key, signed_body->signature)) {
      std::lock_guard lock(mutex);
      ++stats.refused_signatures;
      return ErrorKeyReply();
    }
    std::string code;
    if (request.is_object()) {
      if (auto c = request.find("code"); c != request.end() && c->is_string()) code = c->get<std::string>();
    }
    if (!request.is_object() || code.empty()) return MissingCodeReply();

    if (action == "search" || action == "push") {
      const auto n = request.find("no");
      if (n == request.end() || !n->is_string() || numbers.front().empty()) return MissingCodeReply();
      const std::string& number = numbers.front();
      {
        std::lock_guard lock(mutex);
        if (action == "push" && PushRefusedAskedBy(number)) return PushRefusedReply();
        if (action == "push") return pushed.insert(number).second ? PushTakenReply() : AlreadyPushedReply();
        if (options.require_push && !pushed.count(number)) return NotPushedReply();
      }
      std::string reply = SearchReply(code, number, Now());
      return options.reply_bytes ? PaddedReply(std::move(reply), options.reply_bytes, options.empty_padding) : reply;
    }
    if (action == "pushmany") {
      const auto n = request.find("no");
      if (n == request.end() || !n->is_array() || n->empty()) return MissingCodeReply();
      if (n->size() > 100) return TooManyNumbersReply();
      std::vector<std::string> empty, already;
      std::lock_guard lock(mutex);
      for (const auto& e : *n) {
        if (!e.is_string() || e.get<std::string>().empty()) empty.push_back(e.is_string() ? "" : e.dump());
        else if (pushed.count(e.get<std::string>())) already.push_back(e.get<std::string>());
      }
      if (!empty.empty()) return PushManyRefusedReply("单号为空", empty);
      if (!already.empty()) return PushManyRefusedReply("单号已推送", already);
      for (const auto& number : numbers) pushed.insert(number);
      return PushManyTakenReply(numbers.size());
    }
    return "{\"Success\":false,\"Reason\":\"" + EscapeJsonAscii("未知操作") + "\"}";
  }
};

Server::Server(Options options) : impl_(std::make_unique<Impl>(std::move(options))) {}

Server::~Server() { Stop(); }

std::optional<int> Server::Start(int port) {
  Impl& m = *impl_;
  if (m.thread.joinable() || !IsValidAccessKey(m.options.key)) return std::nullopt;
  const int threads = m.options.threads > 0 ? m.options.threads : 1;
  m.http.new_task_queue = [threads] { return new GrowingThreadPool(static_cast<std::size_t>(threads)); };
  m.http.set_keep_alive_timeout(1);
  // Clients keep their connection open between requests; without NODELAY the
  // reply's second write waits for the client's delayed ACK (about 40 ms).
  m.http.set_tcp_nodelay(true);
  m.http.set_keep_alive_max_count(1000);
  // The library listens with a backlog of 5, too few for a run that opens dozens of connections at
  // once; the socket is noted here and listened on again with a full backlog once it is bound.
  m.http.set_socket_options([&m](int sock) {
    httplib::default_socket_options(sock);
    m.listen_socket = sock;
  });
  m.http.set_payload_max_length(1 << 20);
  m.http.Get(kTablePath, [&m](const httplib::Request&, httplib::Response& res) { m.HandleTable(res); });
  m.http.Post(kRelayPath, [&m](const httplib::Request& req, httplib::Response& res) { m.HandleRelay(req, res); });
  m.http.Get(kStatsPath, [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(StatisticsJson(Stats()), "application/json");
  });
  m.http.Post(kStatsResetPath, [this](const httplib::Request&, httplib::Response& res) {
    ResetStats();
    res.set_content("{}", "application/json");
  });
  m.http.Get(kInFlightPath, [&m](const httplib::Request& req, httplib::Response& res) {
    std::int64_t wanted = 0;
    if (req.has_param("at-least")) wanted = std::atoll(req.get_param_value("at-least").c_str());
    std::unique_lock lock(m.mutex);
    m.wake.wait_for(lock, std::chrono::seconds(5), [&] { return m.stopping || m.stats.in_flight >= wanted; });
    res.set_content("{\"in_flight\":" + std::to_string(m.stats.in_flight) + "}", "application/json");
  });
  m.http.Post(kHoldPath, [this](const httplib::Request&, httplib::Response& res) {
    HoldAll();
    res.set_content("{}", "application/json");
  });
  m.http.Post(kReleasePath, [this](const httplib::Request&, httplib::Response& res) {
    Release();
    res.set_content("{}", "application/json");
  });

  if (port == 0) {
    const int bound = m.http.bind_to_any_port("127.0.0.1");
    if (bound <= 0) return std::nullopt;
    m.bound_port = bound;
  } else {
    if (!m.http.bind_to_port("127.0.0.1", port)) return std::nullopt;
    m.bound_port = port;
  }
  if (m.listen_socket >= 0) ::listen(m.listen_socket, SOMAXCONN);
  m.thread = std::thread([&m] { m.http.listen_after_bind(); });
  // stop() only acts on a running server, and the library gives no event for
  // that. An answer to a request is one: the library marks the server running
  // before it accepts the first connection. No route has the probe's path, so
  // it counts as no request of a client.
  httplib::Client probe("127.0.0.1", m.bound_port);
  probe.set_connection_timeout(std::chrono::seconds(30));
  probe.set_read_timeout(std::chrono::seconds(30));
  if (!probe.Get("/.relay-sim-started") || !m.http.is_running()) {
    Stop();
    return std::nullopt;
  }
  return m.bound_port;
}

void Server::Stop() {
  Impl& m = *impl_;
  {
    std::lock_guard lock(m.mutex);
    m.stopping = true;
  }
  m.stopped.notify_all();
  m.released.notify_all();
  m.wake.notify_all();
  if (m.thread.joinable()) {
    m.http.stop();
    m.thread.join();
  }
}

int Server::port() const { return impl_->bound_port; }

Statistics Server::Stats() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->stats;
}

void Server::ResetStats() {
  std::lock_guard lock(impl_->mutex);
  const std::int64_t in_flight = impl_->stats.in_flight;
  impl_->stats = Statistics{};
  impl_->stats.in_flight = in_flight;
  impl_->stats.peak_in_flight = in_flight;
}

bool Server::WaitUntil(const std::function<bool(const Statistics&)>& done, std::chrono::milliseconds limit) {
  std::unique_lock lock(impl_->mutex);
  return impl_->wake.wait_for(lock, limit, [&] { return done(impl_->stats); });
}

void Server::HoldAll() {
  std::lock_guard lock(impl_->mutex);
  impl_->holding = true;
}

void Server::Release() {
  {
    std::lock_guard lock(impl_->mutex);
    impl_->holding = false;
  }
  impl_->released.notify_all();
}

}  // namespace zentrova::relaysim
