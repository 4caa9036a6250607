// zentrova-query: runs the query engine over a file of numbers, as the main
// window's "查询" would, and prints the finished list.
//   zentrova-query --folder DIR --code CODE --name NAME [--threads TEXT] [--delay TEXT]
//                  [--rules FILE] [--scope latest|all] [--register FILE] NUMBERS_FILE
// DIR holds relay.cfg. NUMBERS_FILE, the rules file and the register file are
// GBK texts as the boxes would hold them, their lines ended by CR LF, LF or
// CR; TEXT values are read as the boxes' texts are. Prints one line per row
// (17 cells in UTF-8, TAB-separated), then
// "signed=N not_signed=N failed=N registered=N total=N elapsed_ms=N"; when rows
// failed because the relay could not be reached or refused the access key,
// stderr says how many.
// Exit status: 0 when the run finished, 2 on bad arguments.
#include <cstdio>
#include <filesystem>
#include <string>

#include "engine/query_run.h"
#include "engine/relay_client.h"
#include "engine/result_columns.h"
#include "foundation/clock.h"
#include "foundation/gbk.h"
#include "foundation/process_memory.h"
#include "tools/tool-support/tool_support.h"

namespace zentrova {
namespace {

using tools::PrintLine;
using tools::ReadFile;

constexpr const char* kUsage =
    "usage: zentrova-query --folder DIR --code CODE --name NAME [--threads TEXT] [--delay TEXT]\n"
    "                      [--rules FILE] [--scope latest|all] [--register FILE] NUMBERS_FILE\n";

int BadArguments(const std::string& message) { return tools::BadArguments("zentrova-query", message, kUsage); }

int Main(int argc, char** argv) {
  tools::Arguments args = tools::ReadArguments(
      argc, argv, {"--folder", "--code", "--name", "--threads", "--delay", "--rules", "--scope", "--register"});
  if (!args.error.empty()) return BadArguments(args.error);
  auto& options = args.options;
  const auto& positional = args.positional;
  for (const char* required : {"--folder", "--code", "--name"}) {
    if (!options.count(required)) return BadArguments(std::string(required) + " is required");
  }
  if (positional.size() != 1) return BadArguments("give exactly one NUMBERS_FILE");

  RunInputs in;
  in.courierCode = Utf8ToGbk(options["--code"]);
  in.courierName = Utf8ToGbk(options["--name"]);
  if (in.courierCode.empty()) return BadArguments("--code is empty");
  if (options.count("--delay")) in.delayHours = Utf8ToGbk(options["--delay"]);
  if (options.count("--scope")) {
    const std::string& scope = options["--scope"];
    if (scope == "latest") {
      in.ruleScope = RuleScope::kLatestTrace;
    } else if (scope == "all") {
      in.ruleScope = RuleScope::kWholeReply;
    } else {
      return BadArguments("--scope is latest or all");
    }
  }
  if (options.count("--rules")) {
    auto rules = ReadFile(options["--rules"]);
    if (!rules) return BadArguments("cannot read " + options["--rules"]);
    in.remarkRules = *rules;
  }
  if (options.count("--register")) {
    auto text = ReadFile(options["--register"]);
    if (!text) return BadArguments("cannot read " + options["--register"]);
    in.registerChoice = kRegisterOnChoice;
    in.registerText = *text;
  }
  const auto numbers = ReadFile(positional[0]);
  if (!numbers) return BadArguments("cannot read " + positional[0]);
  const std::string threads = options.count("--threads") ? Utf8ToGbk(options["--threads"]) : "2";

  const std::filesystem::path folder(options["--folder"]);
  const RelayClient relay(folder);
  if (const std::string problem = relay.Problem(); !problem.empty()) {
    return BadArguments("relay.cfg in " + folder.string() + ": " + problem);
  }
  if (relay.settings().othersMayRead) std::fprintf(stderr, "zentrova-query: %s\n", OthersMayReadWarning().c_str());

  TextTable list(ResultColumnTitles());
  list.ReplaceAll(RowsForNumbers(*numbers));
  RunInputsStore inputs(std::move(in));
  SilentRunView view;
  const Clock& clock = GetSystemClock();
  RowRun run(list, view, clock,
             std::make_unique<QueryStep>(
                 inputs,
                 [&relay](const std::string& code, const std::string& number) {
                   return relay.ExchangeSearch(code, number);
                 },
                 &RelayClient::JudgeSearchAnswer));
  const int64_t started = clock.SteadyMilliseconds();
  if (!run.Start(threads)) {
    std::fprintf(stderr, "zentrova-query: the run could not start\n");
    return 1;
  }
  run.Wait();
  const int64_t elapsed = clock.SteadyMilliseconds() - started;
  // Rows that failed because the relay could not be reached or refused the key, as the window's
  // closing text says it.
  if (const std::string causes = run.FailureCausesText(); !causes.empty()) {
    std::fprintf(stderr, "zentrova-query: %s\n", GbkToUtf8(causes).c_str());
  }

  for (const TextTable::Row& row : list.Rows()) PrintLine(tools::RowLine(row));
  const RunCounters c = run.WorkAs<QueryStep>().Counters();
  PrintLine("signed=" + std::to_string(c.Signed) + " not_signed=" + std::to_string(c.NotSigned) +
            " failed=" + std::to_string(c.Failed) + " registered=" + std::to_string(c.Registered) +
            " total=" + std::to_string(list.RowCount()) + " elapsed_ms=" + std::to_string(elapsed));
  std::fflush(stdout);
  return 0;
}

}  // namespace
}  // namespace zentrova

int main(int argc, char** argv) {
  zentrova::ReturnLargeBlocksToTheSystem();
  return zentrova::Main(argc, argv);
}
