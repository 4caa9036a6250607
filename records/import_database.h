// The Excel import's staging record file "json.zqj": a 116-byte header
// ("WZQJ"), 72-byte field descriptors, then fixed-width records, each a 4-byte
// serial followed by its text fields (GBK, zero-terminated unless full width).
// All integers little-endian. The import writes the built-in empty file, fills
// it from a sheet and reads it back into the result list.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

class ImportDatabase {
 public:
  static constexpr size_t kHeaderSize = 116;
  static constexpr size_t kDescriptorSize = 72;
  static constexpr size_t kFieldNameSize = 20;
  static constexpr int32_t kTextField = 10;

  // The built-in empty staging file: 17 text fields of 512 bytes named like
  // the result list's columns, record size 8708, no records (1,340 bytes).
  static std::string TemplateBytes();

  ImportDatabase() = default;
  ~ImportDatabase();
  ImportDatabase(const ImportDatabase&) = delete;
  ImportDatabase& operator=(const ImportDatabase&) = delete;

  // Fails when the file cannot be opened, its header or descriptors are not
  // of this format, or this process has the same file open already. The first
  // record (when there is one) becomes the current one.
  bool Open(const std::filesystem::path& path, bool writable);
  bool IsOpen() const { return fd_ >= 0; }
  // Writes the current record out and releases the file.
  void Close();

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  std::string FieldName(int n) const;            // n from 1; "" outside
  int32_t FieldType(std::string_view name) const;  // ASCII case ignored; 0 when none
  int32_t RecordCount() const { return count_ < 0 ? 0 : count_; }

  // Count 0, the file cut back to the end of the descriptors; the next serial stays.
  bool Clear();
  // Appends a zero record with the next serial and makes it current; the
  // header's count and next serial reach the file at once.
  bool AddRecord();
  // Into the current record: the text and a zero byte, padded to the width. A
  // longer text is cut to the width, never inside a two-byte character: a cut
  // that would split one ends before it and keeps its terminator.
  bool WriteText(std::string_view field, std::string_view text);
  // From the current record: up to the first zero byte, or the whole width.
  std::string ReadText(std::string_view field) const;
  int32_t CurrentSerial() const;
  // The next record becomes current (at most one past the last).
  void Skip();
  bool AtEnd() const { return current_ >= RecordCount(); }

 private:
  struct Field {
    std::string name;
    int32_t type = 0;
    int32_t offset = 0;
    int32_t width = 0;
  };
  const Field* FindField(std::string_view name) const;
  bool LoadCurrent();
  bool FlushCurrent();
  bool WriteHeaderCounts();
  uint64_t RecordOffset(int64_t n) const { return data_start_ + static_cast<uint64_t>(n) * record_size_; }

  int fd_ = -1;
  bool writable_ = false;
  std::string path_key_;
  std::vector<Field> fields_;
  int32_t count_ = 0;
  int32_t next_serial_ = 1;
  int32_t record_size_ = 0;
  uint64_t data_start_ = 0;
  int64_t current_ = 0;
  std::string record_;  // the current record's bytes
  bool dirty_ = false;
};

}  // namespace zentrova
