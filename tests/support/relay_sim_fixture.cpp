/*
 * Starts the relay-sim program as a child process for tests and talks to it over HTTP. The
 * constructor writes a key into a private temporary folder and spawns the program on a free port,
 * with its stdout piped back. It reads the first output line for the port, then writes relay.cfg
 * pointing at it; any failure is kept in error_ and stops the child. Stats, ResetStats, HoldAll,
 * Release and WaitForInFlight reach the running child through Fetch. Stop ends and reaps the child
 * and may run more than once; the destructor calls it and then removes the folder.
 */
#include "relay_sim_fixture.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>

// The child gets this process's environment through posix_spawn.
extern char** environ;

namespace zentrova::test_support {

namespace {

constexpr std::string_view kListening = "listening on 127.0.0.1:";

// A key of 16 decimal digits drawn from random_device, used when the options give none.
std::string RandomKey() {
  std::random_device device;
  std::uniform_int_distribution<int> digit(0, 9);
  std::string key;
  for (int i = 0; i < 16; ++i) key.push_back(static_cast<char>('0' + digit(device)));
  return key;
}

bool WritePrivateFile(const std::filesystem::path& path, const std::string& text) {
  // Mode 0600 gives only the owner read and write; the mode applies only when the file is created.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // A short write or a failed close counts as failure.
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  return ::close(fd) == 0 && ok;
}

// libcurl write callback: it appends each chunk to the string, and returning the full size tells
// curl every byte was taken.
size_t Collect(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

std::optional<std::string> Fetch(const std::string& url, bool post) {
  CURL* curl = curl_easy_init();
  if (!curl) return std::nullopt;
  std::string body;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Skips any proxy set in the environment, so requests reach the loopback server directly.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  // An empty body turns the request into a POST.
  if (post) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "");
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  // A transfer error or any status but 200 yields no body.
  if (rc != CURLE_OK || status != 200) return std::nullopt;
  return body;
}

}  // namespace

std::string RelaySimPath() { return ZENTROVA_RELAY_SIM_PATH; }

RelaySimProcess::RelaySimProcess(RelaySimOptions options) {
  key_ = options.key.empty() ? RandomKey() : options.key;
  std::string folder_template = (std::filesystem::temp_directory_path() / "zentrova-relay-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so folder_template then holds the created folder's path.
  if (!::mkdtemp(folder_template.data())) {
    error_ = "cannot make a temporary folder";
    return;
  }
  folder_ = folder_template;
  const std::filesystem::path key_file = folder_ / "relay-sim.key";
  if (!WritePrivateFile(key_file, key_ + "\n")) {
    error_ = "cannot write the key file";
    return;
  }

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error_ = "cannot make a pipe";
    return;
  }
  // --port 0 lets the child choose a free port, which is then read from its first line of output.
  std::vector<std::string> args = {RelaySimPath(),
                                    "--port", "0",
                                    "--key-file", key_file.string(),
                                    "--exit-after", std::to_string(options.exit_after_s),
                                    "--latency-ms", std::to_string(options.latency_ms),
                                    "--jitter-ms", std::to_string(options.jitter_ms),
                                    "--fault-rate", std::to_string(options.fault_rate)};
  if (options.require_push) args.push_back("--require-push");
  if (options.hold) args.push_back("--hold");
  if (options.empty_padding) args.push_back("--empty-padding");
  if (options.reply_bytes) {
    args.push_back("--reply-bytes");
    args.push_back(std::to_string(options.reply_bytes));
  }
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The pipe's write end becomes the child's stdout; dup2 clears close-on-exec on the new
  // descriptor, so only that copy survives exec.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  const int spawned = ::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(pipe_fds[1]);
  stdout_fd_ = pipe_fds[0];
  if (spawned != 0) {
    pid_ = -1;
    error_ = "cannot start " + RelaySimPath();
    return;
  }

  // The first line names the port; give a sanitizer build time to start.
  std::string line;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Reads until a newline arrives, the 30 s deadline passes, or the pipe closes, each poll waiting
  // only for the time left.
  while (line.find('\n') == std::string::npos) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{stdout_fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
    char buf[256];
    const ssize_t n = ::read(stdout_fd_, buf, sizeof buf);
    if (n <= 0) break;
    line.append(buf, static_cast<std::size_t>(n));
  }
  // rfind at position 0 checks that the output begins with the prefix.
  if (line.rfind(kListening, 0) != 0) {
    error_ = "relay-sim did not report its port: " + line;
    Stop();
    return;
  }
  const int port = std::atoi(line.c_str() + kListening.size());
  if (port <= 0) {
    error_ = "relay-sim reported a bad port: " + line;
    Stop();
    return;
  }
  port_ = port;
  if (!WriteRelayConfig(key_)) {
    error_ = "cannot write relay.cfg";
    Stop();
  }
}

RelaySimProcess::~RelaySimProcess() {
  Stop();
  // folder_ is empty only when mkdtemp failed; otherwise the key file, relay.cfg and anything else
  // in the folder are removed.
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

std::string RelaySimProcess::base_url() const { return "http://127.0.0.1:" + std::to_string(port_); }

bool RelaySimProcess::WriteRelayConfig(const std::string& key) const {
  const std::string port = std::to_string(port_);
  // The same port serves as both port and table_port.
  return WritePrivateFile(folder_ / "relay.cfg",
                          "host=127.0.0.1\nport=" + port + "\ntable_port=" + port + "\nkey=" + key + "\n");
}

std::optional<RelaySimStats> RelaySimProcess::Stats() const {
  const auto body = Fetch(base_url() + "/stats", false);
  if (!body) return std::nullopt;
  // Parsing without exceptions gives a discarded value on bad JSON, which is not an object, so the
  // result is empty.
  const auto j = nlohmann::json::parse(*body, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  RelaySimStats s;
  // Missing keys take the defaults given here.
  s.requests = j.value("requests", std::map<std::string, std::int64_t>{});
  s.faults = j.value("faults", std::map<std::string, std::int64_t>{});
  s.refused_signatures = j.value("refused_signatures", std::int64_t{0});
  s.in_flight = j.value("in_flight", std::int64_t{0});
  s.peak_in_flight = j.value("peak_in_flight", std::int64_t{0});
  s.numbers = j.value("numbers", std::vector<std::string>{});
  return s;
}

bool RelaySimProcess::ResetStats() const { return Fetch(base_url() + "/stats/reset", true).has_value(); }

bool RelaySimProcess::HoldAll() const { return Fetch(base_url() + "/hold", true).has_value(); }

bool RelaySimProcess::Release() const { return Fetch(base_url() + "/release", true).has_value(); }

bool RelaySimProcess::WaitForInFlight(std::int64_t count, std::string* why) const {
  // The server answers once `count` requests are in flight or after 5 s; asked again up to the deadline.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  std::int64_t seen = 0;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto body = Fetch(base_url() + "/in-flight?at-least=" + std::to_string(count), false);
    // A failed fetch leaves j null, which is not an object either, so both cases end the wait at
    // once.
    const auto j = body ? nlohmann::json::parse(*body, nullptr, false) : nlohmann::json();
    if (!j.is_object()) {
      if (why) *why = "relay-sim does not say how many requests are in flight";
      return false;
    }
    seen = j.value("in_flight", std::int64_t{0});
    // Otherwise the loop asks again; seen keeps the last count for the timeout message.
    if (seen >= count) return true;
  }
  if (why) *why = std::to_string(seen) + " of " + std::to_string(count) + " requests in flight after 30 s";
  return false;
}

void RelaySimProcess::Stop() {
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    ::close(stdout_fd_);
    stdout_fd_ = -1;
  }
  // With pid_, the descriptor and port_ reset, a second call does nothing.
  port_ = 0;
}

}  // namespace zentrova::test_support
