#include "engine/register_lookup.h"

#include "engine/run_inputs.h"
#include "foundation/gbk_literal.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// "：【" and "】" (full-width colon and lenticular brackets).
constexpr GbkText kReasonOpen = GbkTextOf<"：【">;
constexpr GbkText kReasonClose = GbkTextOf<"】">;

}  // namespace

std::string RegisterNumberMarker(std::string_view number) {
  std::string marker;
  marker.reserve(number.size() + 2);
  marker += '[';
  marker += number;
  marker += ']';
  return marker;
}

bool IsNumberRegistered(std::string_view registerText, std::string_view number) {
  return FindText(registerText, RegisterNumberMarker(number)) != -1;
}

namespace {

// The reason of the first entry of `number` at or after `startPos` (from 1).
std::string ReasonFrom(std::string_view registerText, std::string_view number, int startPos) {
  const std::string marker = RegisterNumberMarker(number);
  // Exact markers: the number is the user's and may hold what GetTextBetween
  // would read as a quote.
  return TextBetweenMarkers(registerText, marker + std::string(kReasonOpen), std::string(kReasonClose) + marker,
                            startPos);
}

}  // namespace

std::string RegisterReason(std::string_view registerText, std::string_view number) {
  return ReasonFrom(registerText, number, 0);
}

std::optional<std::string> LookUpRegisterRemark(std::string_view switchText,
                                                std::string_view registerText,
                                                std::string_view number) {
  if (switchText != kRegisterOnChoice) return std::nullopt;
  const int at = FindText(registerText, RegisterNumberMarker(number));
  if (at == -1) return std::nullopt;
  // The reason's opening marker starts with the number's marker, so its first
  // place is not before the marker's: the search goes on from there.
  return ReasonFrom(registerText, number, at);
}

std::string BuildRegisterLine(std::string_view number, std::string_view date,
                              std::string_view reason) {
  const std::string marker = RegisterNumberMarker(number);
  std::string line;
  line.reserve(2 * number.size() + date.size() + reason.size() + 16);
  line += '%';
  line += number;
  line += '%';
  line += date;
  line += marker;
  line += kReasonOpen;
  line += reason;
  line += kReasonClose;
  line += marker;
  line += "\r\n";
  return line;
}

}  // namespace zentrova
