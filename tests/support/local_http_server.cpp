#include "local_http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>

namespace zentrova::test {
namespace {

int BoundLocalSocket(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose a free port; getsockname then reads back the one it chose.
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    throw std::runtime_error("bind");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}

// Lowercasing lets the header name match in any case. The search needs the CRLF before the name,
// so it only finds a header after the request line. 17 is the length of "\r\ncontent-length:", and
// stoul skips the spaces after it. With no such header the result is 0, a request with no body.
size_t ContentLength(const std::string& head) {
  std::string lower = head;
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  size_t at = lower.find("\r\ncontent-length:");
  if (at == std::string::npos) return 0;
  return std::stoul(lower.substr(at + 17));
}

}  // namespace

void LocalHttpServer::Start() {
  // Clients keep their connection for the next request; stopping waits for
  // each kept connection's idle time to run out, so keep that short.
  server.set_keep_alive_timeout(1);
  port_ = server.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("httplib bind");
  thread_ = std::thread([this] { server.listen_after_bind(); });
  // stop() only reaches a server that is already running, and the library
  // gives no event for that. An answer to a request is one: the library marks
  // the server running before it accepts the first connection. No handler has
  // the probe's path, so the answer is a 404 that no test sees.
  httplib::Client probe("127.0.0.1", port_);
  probe.set_connection_timeout(std::chrono::seconds(30));
  probe.set_read_timeout(std::chrono::seconds(30));
  if (!probe.Get("/.local-http-server-started") || !server.is_running()) {
    // Stopping and joining before throwing leaves thread_ not joinable, so the later Stop from the
    // destructor does nothing.
    server.stop();
    thread_.join();
    throw std::runtime_error("httplib server did not answer within 30 s");
  }
}

void LocalHttpServer::Stop() {
  // Only a started server has a joinable thread, so Stop before Start, or a second Stop, does
  // nothing.
  if (thread_.joinable()) {
    server.stop();
    thread_.join();
  }
}

std::string LocalHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

RawHttpServer::RawHttpServer(std::string reply, bool stall)
    : RawHttpServer([reply = std::move(reply)](const std::string&) { return reply; }, stall) {}

RawHttpServer::RawHttpServer(Responder responder, bool stall) : responder_(std::move(responder)), stall_(stall) {
  listener_ = BoundLocalSocket(&port_);
  listen(listener_, 16);
  thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
  {
    // Setting the flag under the mutex means a stalled handler cannot test the flag and then miss
    // this notification before it starts waiting.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  thread_.join();
  close(listener_);
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

bool RawHttpServer::WaitForRequests(size_t count) const {
  std::unique_lock lock(mutex_);
  return arrived_.wait_for(lock, std::chrono::seconds(30), [&] { return requests_.size() >= count; });
}

void RawHttpServer::Serve() {
  while (!stopping_) {
    pollfd p{listener_, POLLIN, 0};
    // The 20 ms timeout lets the loop see stopping_ even when no client connects.
    if (poll(&p, 1, 20) <= 0) continue;
    int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    connections_.emplace_back([this, client] {
      Handle(client);
      close(client);
    });
  }
  for (auto& connection : connections_) connection.join();
}

void RawHttpServer::Handle(int client) {
  std::string data;
  size_t wanted = std::string::npos;
  char buffer[4096];
  // Reads until the whole request is in, the peer closes, or the server stops. wanted stays npos
  // until the blank line ending the headers arrives; then, for a head ending at offset 100 with
  // Content-Length 10, wanted is 100 + 4 + 10 = 114.
  while (!stopping_ && data.size() < wanted) {
    pollfd p{client, POLLIN, 0};
    if (poll(&p, 1, 20) <= 0) continue;
    ssize_t got = recv(client, buffer, sizeof buffer, 0);
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
    size_t headEnd = data.find("\r\n\r\n");
    if (wanted == std::string::npos && headEnd != std::string::npos) {
      wanted = headEnd + 4 + ContentLength(data.substr(0, headEnd + 2));
    }
  }
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(data);
  }
  arrived_.notify_all();
  // A stalling server records the request but keeps the connection open without replying until the
  // destructor sets stopping_.
  if (stall_) {
    std::unique_lock lock(mutex_);
    stopped_.wait(lock, [this] { return stopping_.load(); });
    return;
  }
  const std::string reply = responder_(data);
  size_t sent = 0;
  while (sent < reply.size()) {
    ssize_t n = send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) break;
    sent += static_cast<size_t>(n);
  }
  // Closing the write side tells the client the reply is complete.
  shutdown(client, SHUT_WR);
}

int UnusedLocalPort() {
  int port = 0;
  int fd = BoundLocalSocket(&port);
  close(fd);  // bound but never listening: connections are refused
  return port;
}

std::string MakeReply(int status, const std::string& body, const std::vector<std::string>& headerLines) {
  // The reason phrase is always "Status", whatever the code.
  std::string reply = "HTTP/1.1 " + std::to_string(status) + " Status\r\n";
  for (const auto& line : headerLines) reply += line + "\r\n";
  reply += "Content-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
  return reply + body;
}

}  // namespace zentrova::test
