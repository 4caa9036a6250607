// Feeds arbitrary bytes to the parent's half of the workbook reader as the
// report its child sends, over a socket as the child's report arrives, and
// builds nothing but what the parent is handed: whatever the bytes, the read
// ends, refusing or taking them, within the bounds the report states.
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "records/freexl_child.h"

namespace {

class Counter : public zentrova::freexl_child::Sink {
 public:
  void Texts(const std::vector<std::string_view>& texts) override {
    for (std::string_view text : texts) bytes += text.size();
  }
  void Cells(const zentrova::freexl_child::Cell* cells, size_t count) override {
    for (size_t i = 0; i < count; ++i) bytes += cells[i].column;
  }
  size_t bytes = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return 0;
  std::thread writer([&] {
    size_t done = 0;
    while (done < size) {
      ssize_t n = send(fds[1], data + done, size - done, MSG_NOSIGNAL);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    shutdown(fds[1], SHUT_WR);
  });
  Counter sink;
  zentrova::freexl_child::Report report;
  bool stalled = false;
  zentrova::freexl_child::ReadReport(
      fds[0], [](const std::vector<std::string>& names) { return std::optional<unsigned>(names.size() / 2); }, sink,
      5, report, stalled);
  shutdown(fds[0], SHUT_RDWR);
  writer.join();
  close(fds[0]);
  close(fds[1]);
  return 0;
}
