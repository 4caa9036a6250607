// What the local relay server says: request signature check, the courier table, and every reply text.
// Pure functions of their arguments (the time "now" included), so a number always gets the same history.
#pragma once

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova::relaysim {

// ---- signature -------------------------------------------------------------------------------------

// Base64 of the 32 lower-case hex digits of MD5(data + key).
std::string SignatureOf(std::string_view data, std::string_view key);

// True when `signature` is the signature of `data` under `key`; the comparison takes the same time
// whatever the first differing byte is.
bool SignatureMatches(std::string_view data, std::string_view key, std::string_view signature);

// A request body split into the signed data text and the signature it carries: the body is the data
// text with `,"key":"SIG"` put before its closing brace. Empty when the body has no such member.
struct SignedBody {
  std::string data;
  std::string signature;
};
std::optional<SignedBody> SplitSignedBody(std::string_view body);

// True for exactly 16 ASCII decimal digits.
bool IsValidAccessKey(std::string_view key);

// ---- courier table -----------------------------------------------------------------------------------

struct Company {
  std::string_view code;
  std::string_view name;  // UTF-8
};
std::span<const Company> Companies();

// "/Com.txt": a UTF-8 page holding one <tr><td>code</td><td>name</td></tr> row per company.
std::string CourierTableText();

// ---- histories ---------------------------------------------------------------------------------------

// Numbers that begin with one of these ask for one kind of answer (tests and demos); every other number
// gets a kind chosen by its hash, mostly ordinary histories.
//   SIM-NULL  SIM-EMPTY  SIM-FALSE     "Traces" null, [] or false
//   SIM-NOTRACES                       "Success" "1" and no "Traces" member
//   SIM-NOTPUSHED                      the not-pushed answer
//   SIM-SIGNED SIM-TRANSIT SIM-DELIVERY SIM-STALE SIM-PROBLEM SIM-COLLECTED   a history of that outcome
//   SIM-PRETTY   a signed history, "Success" "1", CR LF between members
//   SIM-BREAKS   a history, "Success" true, "\r\n" escapes inside descriptions
//   SIM-QUOTE    a signed history whose descriptions hold escaped quotes (\")
//   SIM-PHOTO    a signed history whose last description holds \"运单资料&签收图\" and 【\"..\"】
//   SIM-500 SIM-DROP SIM-STALL          the fault of that name (the server acts on these)
//   SIM-PUSHREFUSED                     a "push" refused with a reason that is neither taken nor already pushed
enum class Kind {
  TracesNull,
  TracesEmpty,
  TracesFalse,
  NoTraces,
  NotPushed,
  Signed,
  InTransit,
  OutForDelivery,
  Stale,
  Problem,
  Collected,
};

enum class Fault { None, Drop, Http500, Stall };

// The fault a number asks for by its prefix (None for every other number).
Fault FaultAskedBy(std::string_view number);

struct Trace {
  std::time_t when = 0;
  std::string station;  // UTF-8
};

struct History {
  Kind kind = Kind::Signed;
  std::string state;       // "1" collected, "2" under way, "3" signed, "4" problem
  bool success_one = false;  // "Success":"1" with CR LF between members, else "Success":true compact
  std::vector<Trace> traces;  // oldest first
};

// The history of a number as seen at `now`; the same number and the same `now` give the same history.
History HistoryFor(std::string_view number, std::time_t now);

// ---- reply texts (ASCII; Chinese as \uXXXX unless said otherwise) ------------------------------------

// Formats a time as local "YYYY-MM-DD HH:MM:SS".
std::string FormatLocalTime(std::time_t t);

// JSON string body: `"`, `\`, `/` and control characters escaped, every non-ASCII UTF-8 character as
// \uXXXX (surrogate pairs beyond the BMP); bytes that are not UTF-8 are copied as they are.
std::string EscapeJsonAscii(std::string_view utf8);

std::string SearchReply(std::string_view code, std::string_view number, std::time_t now);
// A search reply grown to exactly `size` bytes when it is shorter: copies of its first trace go in
// front of it (so element 0 and the last element stay as they were) and blanks before the closing
// brace make up the rest. A reply without a trace gets blanks only. Stands in for relays that send
// long replies.
std::string PaddedReply(std::string reply, std::size_t size, bool emptyTraces = false);
std::string ErrorKeyReply();
std::string MissingCodeReply();  // its message in plain UTF-8, as the relay sends it
std::string NotPushedReply();
std::string PushTakenReply();
std::string AlreadyPushedReply();
// True for numbers whose "push" gets PushRefusedReply().
bool PushRefusedAskedBy(std::string_view number);
std::string PushRefusedReply();
std::string PushManyTakenReply(std::size_t count);
std::string PushManyRefusedReply(std::string_view reason_utf8, const std::vector<std::string>& numbers);
std::string TooManyNumbersReply();

}  // namespace zentrova::relaysim
