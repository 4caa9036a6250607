#include "engine/register_lookup.h"

#include "engine/run_inputs.h"
#include "foundation/text.h"

namespace zentrova {
namespace {

// "：【" and "】" (full-width colon and lenticular brackets).
constexpr std::string_view kReasonOpen = "\xA3\xBA\xA1\xBE";
constexpr std::string_view kReasonClose = "\xA1\xBF";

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

std::string RegisterReason(std::string_view registerText, std::string_view number) {
  const std::string marker = RegisterNumberMarker(number);
  const std::string open = marker + std::string(kReasonOpen);
  const std::string close = std::string(kReasonClose) + marker;
  const int start = FindText(registerText, open);
  if (start == -1) return {};
  const int from = start + static_cast<int>(open.size());
  const int end = FindText(registerText, close, from);
  if (end == -1 || end - from <= 0) return {};
  return std::string(registerText.substr(static_cast<size_t>(from - 1),
                                         static_cast<size_t>(end - from)));
}

std::optional<std::string> LookUpRegisterRemark(std::string_view switchText,
                                                std::string_view registerText,
                                                std::string_view number) {
  if (switchText != kRegisterOnChoice) return std::nullopt;
  if (!IsNumberRegistered(registerText, number)) return std::nullopt;
  return RegisterReason(registerText, number);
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
