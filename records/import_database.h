// The Excel import's staging record file "json.zqj": a 116-byte header
// ("WZQJ"), 72-byte field descriptors, then fixed-width records, each a 4-byte
// serial followed by its text fields (GBK, zero-terminated unless full width).
// All integers little-endian. The import writes the built-in empty file, fills
// it from a sheet and reads it back into the result list.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <filesystem>
#include <optional>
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

  // What tells one state of the file from another: the same file, of the
  // same size, not written, truncated or otherwise changed since.
  struct Stamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t size = 0;
    int64_t modifiedNs = 0;
    int64_t changedNs = 0;
    bool operator==(const Stamp&) const = default;
  };
  // The open file's stamp; nothing when it cannot be taken.
  std::optional<Stamp> FileStamp() const;
  // Close, after which the file holds exactly the records as they were
  // built here: its stamp then, or nothing when a write since Open did not
  // reach the file (or the file was not open).
  std::optional<Stamp> CloseWritten();
  // The errno of the first write since Open that did not reach the file
  // (kept after Close); 0 when every one did.
  int WriteError() const { return writeError_; }
  // The current record's bytes as they stand; empty when there is none.
  std::string_view CurrentRecord() const;

  int FieldCount() const { return static_cast<int>(fields_.size()); }
  std::string FieldName(int n) const;            // n from 1; "" outside
  int32_t FieldType(std::string_view name) const;  // ASCII case ignored; 0 when none
  int32_t RecordCount() const { return count_ < 0 ? 0 : count_; }

  // Count 0, the file cut back to the end of the descriptors; the next serial stays.
  bool Clear();
  // Appends a zero record with the next serial and makes it current. Added
  // records go out many at a time, and the header's count and next serial
  // with them (and on Close), never later than the records they count.
  // False once a write has failed: nothing more is added after it.
  bool AddRecord();
  // Into the current record: the text and a zero byte, padded to the width. A
  // longer text is cut to the width, never inside a two-byte character: a cut
  // that would split one ends before it and keeps its terminator.
  bool WriteText(std::string_view field, std::string_view text);
  // From the current record: up to the first zero byte, or the whole width.
  std::string ReadText(std::string_view field) const;
  // The same by the field's place (from 0, as FieldIndex gives it), for
  // callers that look a field up once for many records.
  int FieldIndex(std::string_view field) const;  // ASCII case ignored; -1 when none
  bool WriteTextAt(int index, std::string_view text);

  // A record's field texts as `ReadText` gives them, views into `record`.
  struct FieldView {
    int32_t offset = 0;
    int32_t width = 0;
  };
  FieldView FieldAt(int index) const;  // width 0 outside
  static std::string_view TextIn(const char* record, FieldView field) {
    return std::string_view(record + field.offset, strnlen(record + field.offset, static_cast<size_t>(field.width)));
  }
  // Reads the records from the current one to the last, many at a time, and
  // hands each record's bytes to `visit`; afterwards the position is at the
  // end. A record the file lacks reads as zeros, as Skip reads it.
  void ReadAllRecords(const std::function<void(const char* record)>& visit);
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
  // The current record's bytes: among the waiting ones when it was added, else record_.
  char* Current();
  const char* Current() const;
  bool LoadCurrent();
  bool FlushCurrent();
  // Writes the waiting bytes that go before file offset `end` (all of them
  // by default) and keeps the rest waiting.
  bool WritePending(uint64_t end = UINT64_MAX);
  bool WriteHeaderCounts();
  // Writes the records waiting and the header's counts when they changed.
  bool WriteAllPending();
  // Writes at `offset`; a failure is remembered for CloseWritten.
  bool Put(const char* data, size_t size, uint64_t offset);
  uint64_t RecordOffset(int64_t n) const { return data_start_ + static_cast<uint64_t>(n) * record_size_; }

  int fd_ = -1;
  bool writable_ = false;
  int writeError_ = 0;          // errno of the first write since Open that did not reach the file
  bool countsChanged_ = false;  // the header's counts in the file are not count_ and next_serial_
  std::string path_key_;
  std::vector<Field> fields_;
  int32_t count_ = 0;
  int32_t next_serial_ = 1;
  int32_t record_size_ = 0;
  uint64_t data_start_ = 0;
  int64_t current_ = 0;
  std::string record_;  // the current record's bytes
  bool dirty_ = false;
  // Records added one after another go out together: pending_ holds the
  // bytes from file offset pendingAt_ on that the file still lacks.
  std::string pending_;
  uint64_t pendingAt_ = 0;
  bool inPending_ = false;  // the current record is the last of pending_
  // Fields (of the first 64) of the current record not written since it was
  // added among the waiting ones: they hold zeros.
  uint64_t freshFields_ = 0;
  uint64_t freshMask_ = 0;  // none when two fields share bytes
};

}  // namespace zentrova
