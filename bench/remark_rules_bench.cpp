// What long remark rules cost the rows of a query run, side by side:
//  - each row splitting the rules text itself (how the rows read them when
//    nothing but the text was published), timed over a few rows and scaled to
//    all of them;
//  - each row reading the rules the run inputs split once when the text was
//    published (what the rows do).
// Both judge the same rows against the same rules; none of the rules matches,
// so every rule is tried for every row.
//   remark_rules_bench [rule_lines] [rows]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_support.h"
#include "engine/relay_protocol.h"
#include "engine/row_classification.h"
#include "engine/run_inputs.h"
#include "foundation/gbk.h"
#include "foundation/text.h"

namespace {

using namespace zentrova;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

}  // namespace

int main(int argc, char** argv) {
  const long lines = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 200000;
  const long rows = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 2000;
  std::string rules;
  for (long i = 0; i < lines; ++i) {
    rules += Utf8ToGbk("规则" + std::to_string(i) + "号----备注" + std::to_string(i)) + "\r\n";
  }
  const std::string latest = Utf8ToGbk("【上海市】快件已到达 上海转运中心");
  const std::string digest = TraceDigest("2", TraceText("2016-08-01 10:00:00", Utf8ToGbk("【杭州市】已揽收")),
                                         TraceText("2016-08-02 10:00:00", latest), "{\"Success\":\"1\"}");
  const DateTime at = TextToDateTime("2016-08-06 12:00:00");

  size_t remarks = 0;
  const long sampled = rows < 20 ? rows : 20;
  const auto perRowStart = Clock::now();
  for (long r = 0; r < sampled; ++r) {
    remarks += RuleRemark(std::string_view(rules), RuleScope::kLatestTrace, latest, "").has_value();
  }
  const double perRow = sampled > 0 ? Seconds(perRowStart) * static_cast<double>(rows) / static_cast<double>(sampled) : 0.0;
  const double rssAfterPerRow = bench::PeakRssMb();

  RunInputsStore store;
  const auto publishStart = Clock::now();
  store.SetRemarkRules(rules);
  const double publish = Seconds(publishStart);
  const auto onceStart = Clock::now();
  for (long r = 0; r < rows; ++r) {
    const RowJudgement j = ClassifyRow(std::to_string(r), digest, *store.Get(), at, at);
    remarks += j.cells.size();
  }
  const double once = Seconds(onceStart);

  std::printf(
      "rule_lines=%ld rows=%ld split_per_row_s=%.3f publish_split_s=%.3f rows_with_split_rules_s=%.3f "
      "speedup=%.1f peak_rss_mb=%.1f (after the per-row pass %.1f) check=%zu\n",
      lines, rows, perRow, publish, once, once + publish > 0 ? perRow / (once + publish) : 0.0, bench::PeakRssMb(),
      rssAfterPerRow, remarks);
  return 0;
}
