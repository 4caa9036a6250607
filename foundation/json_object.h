// One JSON document read by path: the reader for relay replies. The text
// handed in is GBK and may hold raw tabs and any bytes of 0x80 and above;
// those come back out of GetText byte for byte. An instance belongs to one
// thread; separate instances may be used on separate threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace zentrova {

class JsonObject {
 public:
  // The document starts as an empty object.
  JsonObject();
  ~JsonObject();
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(JsonObject&&) noexcept;
  JsonObject(const JsonObject&) = delete;
  JsonObject& operator=(const JsonObject&) = delete;

  // Replaces the document by the value of `text` (read up to its first zero
  // byte). Raw control characters other than CR and LF are accepted inside
  // text values; anything that is not one JSON value leaves the document
  // null. True when the document is not null afterwards.
  bool Parse(std::string_view text);

  // The value at `path` ("State", "Traces", "Traces[3].AcceptTime",
  // "[0].AcceptTime") as text: a text as its characters, a whole number in
  // the 32-bit range as its digits, true "-1", false "0"; null, a missing
  // value and a path that cannot be followed give "". With `asJson`, the
  // value's compact JSON text instead ("" when missing, "null" for null).
  std::string GetText(std::string_view path, bool asJson = false) const;

  // Members of the object or elements of the array at `path` (the document
  // itself for an empty path); -2 when the value is null or its last member
  // is missing; 0 when the path cannot be followed.
  int Count(std::string_view path = {}) const;

  // The whole document as compact JSON text.
  std::string ToText() const;

 private:
  struct Document;
  std::unique_ptr<Document> document_;
};

}  // namespace zentrova
