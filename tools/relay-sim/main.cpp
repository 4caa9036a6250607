// relay-sim: the local relay server as a command, for tests, benchmarks and the demo.
//   relay-sim --port N --key-file F --exit-after SECONDS [--latency-ms N] [--jitter-ms N] [--fault-rate P]
//             [--require-push] [--reply-bytes N [--empty-padding]] [--hold]
// Binds 127.0.0.1 only; the first line on standard output is "listening on 127.0.0.1:PORT".
#include <signal.h>
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "relay_sim.h"
#include "replies.h"

namespace {

using zentrova::relaysim::IsValidAccessKey;

void Usage() {
  std::fputs(
      "usage: relay-sim --port N --key-file F --exit-after SECONDS [--latency-ms N] [--jitter-ms N]\n"
      "                 [--fault-rate P] [--require-push] [--reply-bytes N [--empty-padding]] [--hold]\n"
      "  --port N          port on 127.0.0.1 (0 picks a free one)\n"
      "  --key-file F      file holding the 16-digit access key (alone, or as a key= line)\n"
      "  --exit-after S    stop after S seconds\n"
      "  --latency-ms N    delay every relay answer by N ms\n"
      "  --jitter-ms N     vary the delay by up to N ms either way\n"
      "  --fault-rate P    share (0..1) of relay requests dropped, answered 500 or stalled\n"
      "  --require-push    answer \"not pushed\" to a search until the number was pushed\n"
      "  --reply-bytes N   grow every search reply to N bytes (more traces, then blanks)\n"
      "  --empty-padding   grow them with empty traces ({},) rather than copies of the first\n"
      "  --hold            hold every relay answer until POST /release (POST /hold holds again)\n",
      stderr);
}

// Accepts only when from_chars consumed the whole text without error, so "80x", an empty string
// and an out-of-range value all fail; on failure `out` is left as it was.
template <class T>
bool ParseNumber(std::string_view text, T& out) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, out);
  return ec == std::errc() && ptr == end;
}

// strtod must consume the whole string and the value must lie in 0..1, so "0.25" passes while
// "1.5", "" and "0.5x" fail.
bool ParseRate(const std::string& text, double& out) {
  char* end = nullptr;
  out = std::strtod(text.c_str(), &end);
  return !text.empty() && end == text.c_str() + text.size() && out >= 0.0 && out <= 1.0;
}

// On an all-blank string both finds return npos; erase(0, npos) empties it, and npos + 1 wraps to
// 0, so the second erase is harmless.
std::string Trim(std::string s) {
  const char* blanks = " \t\r\n";
  s.erase(0, s.find_first_not_of(blanks));
  s.erase(s.find_last_not_of(blanks) + 1);
  return s;
}

// The key alone, or the value of a "key=" line (so that a relay.cfg serves as well).
std::string ReadKey(const std::string& path) {
  // An unreadable file yields an empty key, which IsValidAccessKey then refuses.
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string content = buffer.str();
  std::istringstream lines(content);
  // The first line that starts with "key=" after trimming wins; without one, the whole trimmed
  // content is taken as the key.
  for (std::string line; std::getline(lines, line);) {
    line = Trim(line);
    if (line.rfind("key=", 0) == 0) return Trim(line.substr(4));
  }
  return Trim(content);
}

}  // namespace

int main(int argc, char** argv) {
  int port = -1;
  long exit_after = -1;
  std::string key_file;
  zentrova::relaysim::Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Advancing i here keeps the option's value from being read as the next option; a flag given
    // last gets null and fails.
    auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
    const char* v = nullptr;
    bool ok = true;
    if (arg == "--require-push") {
      options.require_push = true;
    } else if (arg == "--empty-padding") {
      options.empty_padding = true;
    } else if (arg == "--hold") {
      options.hold = true;
    } else if (arg == "--port") {
      // Port 0 is allowed and makes Start pick a free port, which the "listening on" line reports.
      ok = (v = value()) && ParseNumber(v, port) && port >= 0 && port <= 65535;
    } else if (arg == "--key-file") {
      ok = (v = value()) && *v;
      if (ok) key_file = v;
    } else if (arg == "--exit-after") {
      ok = (v = value()) && ParseNumber(v, exit_after) && exit_after > 0;
    } else if (arg == "--latency-ms") {
      ok = (v = value()) && ParseNumber(v, options.latency_ms) && options.latency_ms >= 0;
    } else if (arg == "--jitter-ms") {
      ok = (v = value()) && ParseNumber(v, options.jitter_ms) && options.jitter_ms >= 0;
    } else if (arg == "--reply-bytes") {
      ok = (v = value()) && ParseNumber(v, options.reply_bytes);
    } else if (arg == "--fault-rate") {
      ok = (v = value()) && ParseRate(v, options.fault_rate);
    } else {
      ok = false;
    }
    if (!ok) {
      std::fprintf(stderr, "relay-sim: bad or incomplete option %s\n", arg.c_str());
      Usage();
      return 2;
    }
  }
  // The required options are checked after the loop because they may come in any order; a missing
  // one leaves its -1 or empty start value.
  if (port < 0 || key_file.empty() || exit_after <= 0) {
    Usage();
    return 2;
  }
  options.key = ReadKey(key_file);
  if (!IsValidAccessKey(options.key)) {
    std::fprintf(stderr, "relay-sim: %s does not hold a key of 16 decimal digits\n", key_file.c_str());
    return 2;
  }

  // Termination requests are taken by sigtimedwait below; every server thread inherits the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // Blocked before Server starts any thread, so no thread gets the default action, which would end
  // the process without Stop.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // One descriptor per connection served at once, and the listener's backlog besides.
  rlimit files{};
  // Raises the soft limit to the hard one when it is lower; if setrlimit fails, the old limit
  // stays and nothing is reported.
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  zentrova::relaysim::Server server(std::move(options));
  const auto bound = server.Start(port);
  if (!bound) {
    std::fprintf(stderr, "relay-sim: cannot listen on 127.0.0.1:%d\n", port);
    return 1;
  }
  // Prints the bound port, which differs from the requested one when the request was 0.
  std::printf("listening on 127.0.0.1:%d\n", *bound);
  // Flushed at once, because stdout read through a pipe is fully buffered and a waiting parent
  // would not see the line.
  std::fflush(stdout);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(exit_after);
  for (;;) {
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero()) break;
    // One millisecond is added so the wait never ends just short of the deadline and spins; 1.4 ms
    // left becomes 2 ms, and 2500 ms becomes {2 s, 500000000 ns}.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(left).count() + 1;
    timespec wait{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // A positive return is the number of a caught SIGINT or SIGTERM; a timeout or an interruption
    // returns -1, and the loop checks the deadline again.
    if (sigtimedwait(&stop_signals, nullptr, &wait) > 0) break;
  }
  // The exit code is 0 whether the deadline passed or a signal came.
  server.Stop();
  return 0;
}
