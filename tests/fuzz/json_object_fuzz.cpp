// Relay replies are outside bytes: the reader must take any of them and keep
// its promises about what it hands back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/json_object.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  zentrova::JsonObject json;
  const bool parsed = json.Parse(text);
  const std::string whole = json.ToText();
  if (!parsed && whole != "null") __builtin_trap();
  // The document's own JSON text always reads back; once read back it is
  // stable (the first round may merge members whose names GBK cannot hold).
  if (parsed) {
    zentrova::JsonObject again;
    if (!again.Parse(whole)) __builtin_trap();
    const std::string second = again.ToText();
    zentrova::JsonObject third;
    if (!third.Parse(second) || third.ToText() != second) __builtin_trap();
  }
  const char* paths[] = {"State", "Success", "Traces", "Traces[0].AcceptTime", "Traces[1].AcceptStation",
                         "[0]", "a.b[2].c", "Traces[99999999999999999999]", ""};
  for (const char* path : paths) {
    const std::string value = json.GetText(path);
    if (value.find('\0') != std::string::npos) __builtin_trap();
    json.GetText(path, true);
    const int count = json.Count(path);
    if (count < -2) __builtin_trap();
  }
  // A member set from the same text holds the same value as the document.
  zentrova::JsonObject holder;
  holder.SetRaw("k", text);
  const std::string member = holder.GetJson("k");
  if (parsed ? member != whole : !(member.empty() || member == "null")) __builtin_trap();
  // Names and counts agree; a text pushed onto the document comes back whole.
  const int type = json.TypeOf();
  if ((type == zentrova::JsonObject::kTypeObject || type == zentrova::JsonObject::kTypeArray) &&
      static_cast<int>(json.Keys().size()) != json.Count()) {
    __builtin_trap();
  }
  json.ArrayPush(text);
  const std::string pushed = json.GetItem(json.Count() - 1);
  if (pushed != std::string(text.substr(0, text.find('\0')))) __builtin_trap();
  return 0;
}
