// The baseline of the run benchmarks: what a bare libcurl client spends on the same requests.
// T threads, each with one easy handle kept for all its requests (its options set once, only the
// body changed per request), posting the same signed bodies the engine posts to the same relay and
// reading each reply into a string kept for the next request, nothing more: no judging, no list.
// Rows go out in order from one shared counter, as the engine hands them out.
// By default it sends curl's own few header lines (no User-Agent); given BareHeaders it sends the
// header lines a relay request of the engine carries instead, so that both put the same bytes on the
// wire (query_run_bench checks that they do before it measures).
#pragma once

#include <curl/curl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace zentrova::bench {

// What the engine's relay requests carry besides curl's own lines: the User-Agent and the header
// lines foundation/http_client.cpp adds to a POST with no header lines of its caller's, in its order.
// The agent goes first in curl's list, where curl writes it as it would its option's line but at
// less cost (as the engine sends it).
struct BareHeaders {
  std::vector<std::string> lines;  // "Name: value"; "Name:" drops one of curl's own
};

// The header lines of a relay request the engine posts to `url`.
inline BareHeaders RelayRequestHeaders(const std::string& url) {
  return {{"User-Agent: Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)", "Accept: */*", "Referer: " + url,
           "Accept-Language: zh-cn", "Content-Type: application/x-www-form-urlencoded", "Expect:"}};
}

struct BareRunCounts {
  long succeeded = 0;  // a 2xx reply with a body
  long failed = 0;
};

// `body(number)` builds the signed body of one number; `waitBefore` is slept before each request
// (the subscription run's wait); `headers`, when given, are sent in place of curl's own.
inline BareRunCounts RunBareClient(const std::string& url, const std::vector<std::string>& numbers, long threads,
                                   const std::function<std::string(const std::string&)>& body,
                                   std::chrono::milliseconds waitBefore = std::chrono::milliseconds(0),
                                   const BareHeaders* headers = nullptr) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::atomic<size_t> next{0};
  std::atomic<long> succeeded{0}, failed{0};
  auto worker = [&] {
    CURL* handle = curl_easy_init();
    if (!handle) return;
    std::string reply;
    curl_slist* lines = nullptr;
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_NOPROXY, "*");
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, 10'000L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, 30'000L);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
    if (headers) {
      for (const std::string& line : headers->lines) lines = curl_slist_append(lines, line.c_str());
      curl_easy_setopt(handle, CURLOPT_HTTPHEADER, lines);
    }
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION,
                     +[](char* data, size_t size, size_t count, void* out) {
                       static_cast<std::string*>(out)->append(data, size * count);
                       return size * count;
                     });
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &reply);
    std::string posted;
    for (size_t i; (i = next.fetch_add(1)) < numbers.size();) {
      if (waitBefore.count() > 0) std::this_thread::sleep_for(waitBefore);
      posted = body(numbers[i]);
      reply.clear();
      curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(posted.size()));
      curl_easy_setopt(handle, CURLOPT_POSTFIELDS, posted.data());
      long status = 0;
      const bool ok = curl_easy_perform(handle) == CURLE_OK &&
                      curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK && status >= 200 &&
                      status < 300 && !reply.empty();
      (ok ? succeeded : failed).fetch_add(1);
    }
    curl_easy_cleanup(handle);
    curl_slist_free_all(lines);
  };
  std::vector<std::thread> pool;
  for (long t = 0; t < threads; ++t) pool.emplace_back(worker);
  for (std::thread& t : pool) t.join();
  return {succeeded.load(), failed.load()};
}

}  // namespace zentrova::bench
