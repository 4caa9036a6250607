// HTTP servers for tests, bound to 127.0.0.1 on a free port, stopped by their
// destructors.
#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zentrova::test {

// A cpp-httplib server; register handlers on `server` before Start().
class LocalHttpServer {
 public:
  LocalHttpServer() = default;
  ~LocalHttpServer() { Stop(); }
  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  void Start();
  void Stop();
  int port() const { return port_; }
  std::string Url(const std::string& path) const;

  httplib::Server server;

 private:
  int port_ = 0;
  std::thread thread_;
};

// A raw socket server that records every request's bytes exactly as they
// arrive and answers each with the same reply bytes, or never answers
// (`stall`) until it is stopped. Each connection is served on a thread of its
// own, so that concurrent clients are served at once.
class RawHttpServer {
 public:
  // Builds the whole reply bytes from the whole request bytes.
  using Responder = std::function<std::string(const std::string& request)>;

  explicit RawHttpServer(std::string reply, bool stall = false);
  explicit RawHttpServer(Responder responder, bool stall = false);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<std::string> Requests() const;
  // Waits until `count` requests have arrived whole; false after 30 s.
  bool WaitForRequests(size_t count) const;

 private:
  void Serve();
  void Handle(int client);

  Responder responder_;
  bool stall_ = false;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  mutable std::mutex mutex_;
  std::condition_variable stopped_;
  mutable std::condition_variable arrived_;
  std::vector<std::string> requests_;
  std::vector<std::thread> connections_;  // touched by the accepting thread only
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens.
int UnusedLocalPort();

// A full HTTP/1.1 reply with Content-Length and Connection: close.
std::string MakeReply(int status, const std::string& body,
                      const std::vector<std::string>& headerLines = {});

}  // namespace zentrova::test
