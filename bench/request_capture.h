// The bytes of one HTTP request as a client puts them on the wire: a one-shot server on 127.0.0.1
// takes a single request, answers it with a short 200 reply and closes. The run benchmarks use it to
// show that two clients they compare send the same request.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace zentrova::bench {

namespace capture_detail {

// The request's bytes: its head and as many body bytes as its Content-Length says.
inline std::string ReadRequest(int socket) {
  std::string bytes;
  char buffer[4096];
  for (;;) {
    pollfd wait{socket, POLLIN, 0};
    if (poll(&wait, 1, 10'000) <= 0) return bytes;
    const ssize_t n = read(socket, buffer, sizeof buffer);
    if (n <= 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
    const size_t headEnd = bytes.find("\r\n\r\n");
    if (headEnd == std::string::npos) continue;
    size_t length = 0;
    for (const char* name : {"\r\nContent-Length:", "\r\ncontent-length:"}) {
      const size_t at = bytes.find(name);
      if (at != std::string::npos && at < headEnd) length = std::strtoul(bytes.c_str() + at + 17, nullptr, 10);
    }
    if (bytes.size() >= headEnd + 4 + length) return bytes;
  }
}

}  // namespace capture_detail

// A one-shot server for each request, all on one port, so that requests made to it can be compared
// byte for byte (the Host and Referer lines name the port).
class RequestCapture {
 public:
  RequestCapture() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    if (listener_ < 0) return;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 4) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
      close(listener_);
      listener_ = -1;
      return;
    }
    port_ = ntohs(address.sin_port);
  }
  ~RequestCapture() {
    if (listener_ >= 0) close(listener_);
  }
  RequestCapture(const RequestCapture&) = delete;
  RequestCapture& operator=(const RequestCapture&) = delete;

  // 0 when no port could be bound.
  int port() const { return port_; }

  // The first request `send()` makes to http://127.0.0.1:port()/...; nothing when none arrived.
  std::optional<std::string> Take(const std::function<void()>& send) {
    if (listener_ < 0) return std::nullopt;
    std::optional<std::string> request;
    std::thread server([&] {
      pollfd wait{listener_, POLLIN, 0};
      if (poll(&wait, 1, 10'000) <= 0) return;
      const int connection = accept(listener_, nullptr, nullptr);
      if (connection < 0) return;
      request = capture_detail::ReadRequest(connection);
      constexpr std::string_view kReply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}";
      (void)!write(connection, kReply.data(), kReply.size());
      close(connection);
    });
    send();
    server.join();
    if (request && request->empty()) request.reset();
    return request;
  }

 private:
  int listener_ = -1;
  int port_ = 0;
};

}  // namespace zentrova::bench
