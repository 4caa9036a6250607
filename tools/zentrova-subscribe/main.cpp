// zentrova-subscribe: runs the subscription engine over a file of numbers, as
// the multi-thread subscription window's "订阅" would, and prints the list.
//   zentrova-subscribe --folder DIR --code CODE --name NAME [--search-name NAME]
//                      [--threads TEXT] NUMBERS_FILE
// DIR holds relay.cfg; DIR/Data and DIR/dingyue are made as the window's
// creation makes them, and the run's record file goes to DIR/dingyue.
// NUMBERS_FILE is GBK as the number box would hold it, its lines ended by CR
// LF, LF or CR; --search-name stands for
// the company search list's selected row (none when left out); TEXT is read as
// the thread-count box's text. Prints one line per row (5 cells in UTF-8,
// TAB-separated), then "processed=N failed=N total=N elapsed_ms=N record=NAME"
// (NAME the record's file name in UTF-8, empty when it could not be written);
// when rows failed because the relay could not be reached or refused the access
// key, stderr says how many.
//   zentrova-subscribe --batch --folder DIR --code CODE NUMBERS_FILE
// sends NUMBERS_FILE's lines in one "pushmany", as the hundred-number
// subscription window's "订阅" does, and prints the message that window would
// show (UTF-8): "订阅成功", "订阅失败", "每次订阅不能超过100个单号", or
// "请先输入快递单号！" for an empty file.
// Exit status: 0 when the run finished or the batch reached its message, 2 on
// bad arguments.
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "engine/batch_subscription.h"
#include "engine/relay_client.h"
#include "engine/subscription_run.h"
#include "foundation/clock.h"
#include "foundation/gbk.h"
#include "tools/tool-support/tool_support.h"

namespace zentrova {
namespace {

using tools::PrintLine;

constexpr const char* kTool = "zentrova-subscribe";
constexpr const char* kUsage =
    "usage: zentrova-subscribe --folder DIR --code CODE --name NAME [--search-name NAME]\n"
    "                          [--threads TEXT] NUMBERS_FILE\n"
    "       zentrova-subscribe --batch --folder DIR --code CODE NUMBERS_FILE\n";

int BadArguments(const std::string& message) { return tools::BadArguments(kTool, message, kUsage); }

// What one invocation asks for, read and checked.
struct Request {
  std::filesystem::path folder;
  SubscriptionInputs inputs;  // GBK
  std::string threads;        // GBK, the thread-count box's text
  std::string numbers;        // GBK, the number box's text
};

// The multi-thread subscription run over the request's numbers.
int RunSubscriptions(const Request& request, const RelayClient& relay) {
  TextTable list(SubscriptionColumnTitles());
  list.ReplaceAll(SubscriptionRowsForNumbers(request.numbers));
  SubscriptionInputsStore inputs;
  inputs.SetCourier(request.inputs.courierCode, request.inputs.courierName);
  inputs.SetSearchListName(request.inputs.searchListName);
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  RowRun run(list, view, clock,
             std::make_unique<SubscriptionStep>(
                 inputs,
                 [&relay](const std::string& code, const std::string& number) {
                   return relay.PushSubscription(code, number);
                 },
                 request.folder));
  const SubscriptionStep& step = run.WorkAs<SubscriptionStep>();
  const int64_t started = clock.SteadyMilliseconds();
  if (!run.Start(request.threads)) {
    std::fprintf(stderr, "%s: the run could not start\n", kTool);
    return 1;
  }
  run.Wait();
  const int64_t elapsed = clock.SteadyMilliseconds() - started;
  // Rows that failed because the relay could not be reached or refused the key, as the window's
  // closing text says it.
  if (const std::string causes = run.FailureCausesText(); !causes.empty()) {
    std::fprintf(stderr, "%s: %s\n", kTool, GbkToUtf8(causes).c_str());
  }

  for (const TextTable::Row& row : list.Rows()) PrintLine(tools::RowLine(row));
  if (!step.RecordWritten()) {
    std::fprintf(stderr, "%s: the record %s could not be written\n", kTool, step.RecordPath().c_str());
  }
  PrintLine("processed=" + std::to_string(step.Processed()) + " failed=" + std::to_string(step.Failures()) +
            " total=" + std::to_string(list.RowCount()) + " elapsed_ms=" + std::to_string(elapsed) +
            " record=" + (step.RecordWritten() ? step.RecordFileName() : std::string()));
  std::fflush(stdout);
  return 0;
}

// One hundred-number subscription of the box text `numbers`: the window's
// checks, then the batch; prints the message the window shows.
int RunBatch(const std::string& code, const std::string& numbers, const RelayClient& relay) {
  const std::optional<std::string> refusal = CheckBatchSubscription(code, numbers);
  PrintLine(GbkToUtf8(refusal ? *refusal : RunBatchSubscription(relay, code, numbers)));
  std::fflush(stdout);
  return 0;
}

int BatchMain(const tools::Arguments& args) {
  for (const char* runOnly : {"--name", "--search-name", "--threads"}) {
    if (args.Has(runOnly)) return BadArguments(std::string(runOnly) + " does not go with --batch");
  }
  for (const char* required : {"--folder", "--code"}) {
    if (!args.Has(required)) return BadArguments(std::string(required) + " is required");
  }
  if (args.positional.size() != 1) return BadArguments("give exactly one NUMBERS_FILE");
  const std::filesystem::path folder = args.Value("--folder");
  const std::string code = Utf8ToGbk(args.Value("--code"));
  if (code.empty()) return BadArguments("--code is empty");
  const auto numbers = tools::ReadFile(args.positional[0]);
  if (!numbers) return BadArguments("cannot read " + args.positional[0]);
  const RelayClient relay(folder);
  if (const std::string problem = relay.Problem(); !problem.empty()) {
    return BadArguments("relay.cfg in " + folder.string() + ": " + problem);
  }
  // The box's text ends at its first zero byte.
  return RunBatch(code, numbers->substr(0, numbers->find('\0')), relay);
}

int Main(int argc, char** argv) {
  const tools::Arguments args =
      tools::ReadArguments(argc, argv, {"--folder", "--code", "--name", "--search-name", "--threads"}, {"--batch"});
  if (!args.error.empty()) return BadArguments(args.error);
  if (args.HasFlag("--batch")) return BatchMain(args);
  for (const char* required : {"--folder", "--code", "--name"}) {
    if (!args.Has(required)) return BadArguments(std::string(required) + " is required");
  }
  if (args.positional.size() != 1) return BadArguments("give exactly one NUMBERS_FILE");

  Request request;
  request.folder = args.Value("--folder");
  request.inputs.courierCode = Utf8ToGbk(args.Value("--code"));
  request.inputs.courierName = Utf8ToGbk(args.Value("--name"));
  request.inputs.searchListName = Utf8ToGbk(args.Value("--search-name"));
  request.threads = Utf8ToGbk(args.Value("--threads", "2"));
  if (request.inputs.courierCode.empty()) return BadArguments("--code is empty");
  const auto numbers = tools::ReadFile(args.positional[0]);
  if (!numbers) return BadArguments("cannot read " + args.positional[0]);
  request.numbers = *numbers;

  const RelayClient relay(request.folder);
  if (const std::string problem = relay.Problem(); !problem.empty()) {
    return BadArguments("relay.cfg in " + request.folder.string() + ": " + problem);
  }
  // The folders the subscription window makes when it is created.
  for (const char* sub : {"Data", "dingyue"}) {
    std::error_code ec;
    std::filesystem::create_directories(request.folder / sub, ec);
    if (ec) return BadArguments("cannot make " + (request.folder / sub).string() + ": " + ec.message());
  }
  return RunSubscriptions(request, relay);
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) { return zentrova::Main(argc, argv); }
