// One JSON document read by path: the reader for relay replies. The text
// handed in is GBK and may hold raw tabs and any bytes of 0x80 and above;
// those come back out of GetText byte for byte. An instance belongs to one
// thread (with its copies, which share its document); separate instances may
// be used on separate threads at once.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

class JsonObject {
 public:
  // Type codes of TypeOf (and of Reset, where 4 and 5 mean the opposite).
  static constexpr int kTypeNull = 0;    // null, or nothing at the path
  static constexpr int kTypeNumber = 2;
  static constexpr int kTypeArray = 4;   // Reset(4) makes an empty object
  static constexpr int kTypeObject = 5;  // Reset(5) makes an empty array
  static constexpr int kTypeText = 6;
  static constexpr int kTypeOther = -1;  // true, false, a path that cannot be followed

  // The document starts as an empty object.
  JsonObject();
  ~JsonObject();
  // A copy shares the document: a change through one copy is seen through
  // the other (copies belong to the same thread).
  JsonObject(const JsonObject&);
  JsonObject& operator=(const JsonObject&);
  JsonObject(JsonObject&&) noexcept;
  JsonObject& operator=(JsonObject&&) noexcept;

  // Paths: member names joined by "." and array indexes in square brackets
  // ("State", "Traces[3].AcceptTime"); GetText and GetObject also take a path
  // that begins with an index ("[0].AcceptTime"). A `key` of the setters and
  // of GetNumber, GetJson and Has is such a path too. All texts are GBK.
  // Reading operations give their empty value (empty text, 0, false, no
  // names) where the path cannot be followed; changing operations then leave
  // the document as it was.

  // A fresh document of its own: an empty object, no longer shared with copies.
  void InitScript();

  // Replaces the document by the value of `text` (read up to its first zero
  // byte). Raw control characters other than CR and LF are accepted inside
  // text values; anything that is not one JSON value leaves the document
  // null. True when the document is not null afterwards.
  bool Parse(std::string_view text);

  // The whole document as compact JSON text ("null" for a null document).
  std::string ToText() const;

  // The document becomes an empty object.
  void Clear();

  // Member `key` becomes the text `value`; with `asObject`, the value of
  // `value` read as JSON instead ("{}" when empty; unreadable JSON changes
  // nothing).
  void SetText(std::string_view key, std::string_view value, bool asObject = false);
  // Member `key` becomes the value of the JSON text (unreadable: no change).
  void SetRaw(std::string_view key, std::string_view json);
  // Member `key` becomes the number, rounded to 13 significant digits.
  void SetNumber(std::string_view key, double number);
  // The number at `key`; a text that reads as a number gives that number;
  // true -1, false 0; anything else 0.
  double GetNumber(std::string_view key) const;
  // The compact JSON text of member `key`; "" when it is missing.
  std::string GetJson(std::string_view key) const;

  // The value at `path` ("State", "Traces", "Traces[3].AcceptTime",
  // "[0].AcceptTime") as text: a text as its characters, a whole number in
  // the 32-bit range as its digits, true "-1", false "0"; null, a missing
  // value and a path that cannot be followed give "". With `asJson`, the
  // value's compact JSON text instead ("" when missing, "null" for null).
  std::string GetText(std::string_view path, bool asJson = false) const;

  // A new, independent instance holding a copy of the value at `path` (a
  // null document when nothing is there).
  JsonObject GetObject(std::string_view path) const;

  // Members of the object or elements of the array at `path` (the document
  // itself for an empty path); -2 when the value is null or its last member
  // is missing; 0 when the path cannot be followed.
  int Count(std::string_view path = {}) const;

  // The value at `path` (the document for an empty path) becomes an empty
  // array unless it is one; then `value` is appended, as a text or, with
  // `raw`, as the value of the JSON text (unreadable: no change at all).
  void ArrayPush(std::string_view value, std::string_view path = {}, bool raw = false);
  // Element `index` (from 0) of the array at `path`, by the text rule of
  // GetText or, with `asJson`, as JSON text.
  std::string GetItem(int index, std::string_view path = {}, bool asJson = false) const;
  // Element `index` of the document itself becomes the text or, with `raw`,
  // the value of the JSON text; an array grows with nulls up to the index.
  void SetItem(int index, std::string_view value, bool raw = false);
  // Removes element `index` of the document itself when it is an array;
  // later elements move down; an index outside the array changes nothing.
  void RemoveAt(int index);

  // 0 a null document, 4 an empty object, 5 an empty array; other codes
  // change nothing.
  void Reset(int typeCode);
  // The document becomes the text or, with `raw`, the value of the JSON text.
  void SetRoot(std::string_view value, bool raw = false);
  // Whether member `key` exists and is not null.
  bool Has(std::string_view key) const;
  // The names of the own members of the object at `path` in document order,
  // or the indexes "0", "1", ... of the array there; empty for anything else.
  std::vector<std::string> Keys(std::string_view path = {}) const;
  // The type code of the value at `path` (the document for an empty path).
  int TypeOf(std::string_view path = {}) const;

 private:
  struct Document;
  std::shared_ptr<Document> document_;
};

}  // namespace zentrova
