// How a problem-piece register text is read. The register is free text (the
// user may edit it by hand), so every lookup goes by the markers an entry
// carries, never by line position:
//   "%" n "%" date "[" n "]" "：【" reason "】" "[" n "]" CR LF
// All texts are GBK bytes; markers match only at character starts, so a "["
// that is the trail byte of a Chinese character never counts.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zentrova {

// "[" n "]": the marker whose presence makes n registered.
std::string RegisterNumberMarker(std::string_view number);

// Whether "[" n "]" occurs anywhere in the register text (exact bytes, so
// "12" is not registered by an entry for "123").
bool IsNumberRegistered(std::string_view registerText, std::string_view number);

// The text between the first "[" n "]：【" and the next "】[" n "]" after it;
// empty when either marker is missing or the reason itself is empty.
std::string RegisterReason(std::string_view registerText, std::string_view number);

// What a query row takes from the register: nullopt when the switch text is not
// exactly kRegisterOnChoice (engine/run_inputs.h) or n is not registered;
// otherwise the reason (possibly empty; the row then shows "[]").
std::optional<std::string> LookUpRegisterRemark(std::string_view switchText,
                                                std::string_view registerText,
                                                std::string_view number);

// One entry with its line end. `date` is the registration day as "YYYY-MM-DD".
std::string BuildRegisterLine(std::string_view number, std::string_view date,
                              std::string_view reason);

}  // namespace zentrova
