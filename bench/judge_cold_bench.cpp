// What judging one search reply and classifying its row cost with warm caches and with cold ones.
//   judge_cold_bench [--replies N] [--evict-mb M] [--rounds R]
// The replies are relay-sim's own for N numbers (1,000 by default). Warm: every reply judged and its
// row classified in a loop, so that code and tables stay in the caches. Cold: before each reply a
// buffer of M MB (64 by default) is walked, which pushes the judging's code, the GBK table and the
// heap out of the caches and the TLB: much as a query worker finds them when its reply arrives 50 ms
// after its request. Prints per round the microseconds a
// reply, then the min/median over the rounds (3 by default).
// The cold figure is the one to set beside bench/query_run_bench's CPU per row: a run's engine pays
// about that for each row on top of the HTTP exchange.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

#include "engine/relay_protocol.h"
#include "engine/row_classification.h"
#include "engine/run_inputs.h"
#include "foundation/clock.h"
#include "replies.h"

namespace zentrova {
namespace {

struct Options {
  int replies = 1000;
  size_t evictMb = 64;
  int rounds = 3;
};

bool ReadOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; i += 2) {
    const std::string_view option = argv[i];
    if (i + 1 >= argc) return false;
    const long value = std::strtol(argv[i + 1], nullptr, 10);
    if (value <= 0) return false;
    if (option == "--replies") {
      o.replies = static_cast<int>(value);
    } else if (option == "--evict-mb") {
      o.evictMb = static_cast<size_t>(value);
    } else if (option == "--rounds") {
      o.rounds = static_cast<int>(value);
    } else {
      return false;
    }
  }
  return true;
}

double Micros(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

struct Figures {
  double judge = 0, classify = 0;
};

void PrintSpread(const char* name, std::vector<Figures> rounds) {
  const auto spread = [&rounds](double Figures::*field) {
    std::vector<double> v;
    for (const Figures& f : rounds) v.push_back(f.*field);
    std::sort(v.begin(), v.end());
    return std::pair{v.front(), v[v.size() / 2]};
  };
  const auto [judgeMin, judgeMedian] = spread(&Figures::judge);
  const auto [classifyMin, classifyMedian] = spread(&Figures::classify);
  std::printf("%s judge_us=%.2f/%.2f classify_us=%.2f/%.2f (min/median)\n", name, judgeMin, judgeMedian, classifyMin,
              classifyMedian);
}

int Main(int argc, char** argv) {
  Options o;
  if (!ReadOptions(argc, argv, o)) {
    std::fprintf(stderr, "usage: judge_cold_bench [--replies N] [--evict-mb M] [--rounds R]\n");
    return 2;
  }
  std::vector<std::string> numbers, replies;
  const std::time_t now = std::time(nullptr);
  size_t bytes = 0;
  for (int i = 0; i < o.replies; ++i) {
    numbers.push_back("YT" + std::to_string(9000000000LL + i));
    replies.push_back(relaysim::SearchReply("yuantong", numbers.back(), now));
    bytes += replies.back().size();
  }
  RunInputsStore inputs;
  inputs.SetCourier("yuantong", "YTO");
  const DateTime at = GetSystemClock().Now();
  std::vector<char> evict(o.evictMb << 20, 1);
  size_t kept = 0;  // what the calls gave, so that none is left out
  const auto judge = [&](int i, Figures& f) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string digest = JudgeSearchReply(replies[i]);
    const auto t1 = std::chrono::steady_clock::now();
    kept += ClassifyRow(numbers[i], digest, *inputs.Get(), at, at).cells.size();
    const auto t2 = std::chrono::steady_clock::now();
    f.judge += Micros(t1 - t0);
    f.classify += Micros(t2 - t1);
  };

  std::printf("replies=%d mean_reply_bytes=%zu evict_mb=%zu\n", o.replies, bytes / replies.size(), o.evictMb);
  std::vector<Figures> warm, cold;
  for (int round = 0; round < o.rounds; ++round) {
    Figures w;
    for (int i = 0; i < o.replies; ++i) judge(i, w);
    w.judge /= o.replies;
    w.classify /= o.replies;
    warm.push_back(w);
    // Fewer replies cold: each costs a walk of the whole buffer.
    const int coldReplies = std::min(o.replies, 300);
    Figures c;
    for (int i = 0; i < coldReplies; ++i) {
      for (size_t k = 0; k < evict.size(); k += 64) ++evict[k];
      judge(i, c);
    }
    c.judge /= coldReplies;
    c.classify /= coldReplies;
    cold.push_back(c);
    std::printf("round=%d warm judge_us=%.2f classify_us=%.2f cold judge_us=%.2f classify_us=%.2f\n", round + 1,
                w.judge, w.classify, c.judge, c.classify);
  }
  PrintSpread("warm", warm);
  PrintSpread("cold", cold);
  return kept > 0 ? 0 : 1;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
