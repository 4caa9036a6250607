#include "records/import_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>

#include "engine/result_columns.h"
#include "foundation/gbk.h"
#include "foundation/text.h"
#include "records/xls/little_endian.h"

namespace zentrova {
namespace {

constexpr char kMagic[4] = {'W', 'Z', 'Q', 'J'};
constexpr uint32_t kVersion = 65536;
constexpr int32_t kTemplateWidth = 512;
// 2016-08-06 12:00 as days since 1899-12-30: when the built-in file was made.
constexpr double kTemplateMade = 42588.5;
// Sanity bounds for files that claim more than any staging file holds.
constexpr int32_t kMaxFields = 4096;
constexpr int32_t kMaxRecordSize = 1 << 24;

int32_t Get32(std::string_view bytes, size_t at) { return static_cast<int32_t>(little_endian::Get32(bytes, at)); }

void Set32(std::string& bytes, size_t at, int32_t value) {
  little_endian::Put32(bytes, at, static_cast<uint32_t>(value));
}

// Files open in this process, by their full path: a second open of one fails.
std::mutex open_mutex;
std::set<std::string>& OpenPaths() {
  static std::set<std::string> paths;
  return paths;
}

size_t ReadUpTo(int fd, char* data, size_t size, uint64_t offset);

bool ReadAt(int fd, char* data, size_t size, uint64_t offset) { return ReadUpTo(fd, data, size, offset) == size; }

// Reads at most `size` bytes from `offset` on; how many it got (fewer at the file's end or on an error).
size_t ReadUpTo(int fd, char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pread(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  return done;
}

// 0 when every byte was written, else the errno of the write that failed.
int WriteAt(int fd, const char* data, size_t size, uint64_t offset) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace

std::string ImportDatabase::TemplateBytes() {
  const std::vector<std::string> names = ResultColumnTitles();
  std::string bytes(kHeaderSize + kDescriptorSize * names.size(), '\0');
  std::memcpy(bytes.data(), kMagic, sizeof kMagic);
  little_endian::Put32(bytes, 4, kVersion);
  double made = kTemplateMade;
  uint64_t made_bits = 0;
  std::memcpy(&made_bits, &made, sizeof made);
  little_endian::Put32(bytes, 8, static_cast<uint32_t>(made_bits));
  little_endian::Put32(bytes, 12, static_cast<uint32_t>(made_bits >> 32));
  Set32(bytes, 16, 0);
  Set32(bytes, 20, 1);
  Set32(bytes, 24, 4 + kTemplateWidth * static_cast<int32_t>(names.size()));
  Set32(bytes, 112, static_cast<int32_t>(names.size()));
  for (size_t i = 0; i < names.size(); ++i) {
    const size_t at = kHeaderSize + kDescriptorSize * i;
    std::memcpy(bytes.data() + at, names[i].data(), std::min(names[i].size(), kFieldNameSize));
    Set32(bytes, at + 20, kTextField);
    Set32(bytes, at + 24, 4 + kTemplateWidth * static_cast<int32_t>(i));
    Set32(bytes, at + 28, kTemplateWidth);
  }
  return bytes;
}

ImportDatabase::~ImportDatabase() { Close(); }

bool ImportDatabase::Open(const std::filesystem::path& path, bool writable) {
  Close();
  std::error_code ec;
  std::filesystem::path full = std::filesystem::absolute(path, ec);
  if (ec) return false;
  const std::string key = full.lexically_normal().string();
  {
    std::lock_guard lock(open_mutex);
    if (!OpenPaths().insert(key).second) return false;
  }
  auto fail = [&] {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    std::lock_guard lock(open_mutex);
    OpenPaths().erase(key);
    return false;
  };
  fd_ = ::open(full.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC);
  if (fd_ < 0) return fail();
  struct stat info {};
  if (fstat(fd_, &info) != 0 || static_cast<uint64_t>(info.st_size) < kHeaderSize) return fail();
  std::string header(kHeaderSize, '\0');
  if (!ReadAt(fd_, header.data(), header.size(), 0)) return fail();
  if (std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) return fail();
  const int32_t field_count = Get32(header, 112);
  const int32_t record_size = Get32(header, 24);
  if (field_count < 0 || field_count > kMaxFields || record_size < 4 || record_size > kMaxRecordSize) return fail();
  const uint64_t data_start = kHeaderSize + kDescriptorSize * static_cast<uint64_t>(field_count);
  if (static_cast<uint64_t>(info.st_size) < data_start) return fail();
  std::string descriptors(data_start - kHeaderSize, '\0');
  if (!descriptors.empty() && !ReadAt(fd_, descriptors.data(), descriptors.size(), kHeaderSize)) return fail();
  std::vector<Field> fields;
  for (int32_t i = 0; i < field_count; ++i) {
    const size_t at = kDescriptorSize * static_cast<size_t>(i);
    Field field;
    field.name.assign(descriptors.data() + at, kFieldNameSize);
    field.name.resize(std::min(field.name.size(), field.name.find('\0')));
    field.type = Get32(descriptors, at + 20);
    field.offset = Get32(descriptors, at + 24);
    field.width = Get32(descriptors, at + 28);
    if (field.offset < 4 || field.width < 0 || field.width > record_size - field.offset) return fail();
    fields.push_back(std::move(field));
  }
  // A field written into a just-added record needs no zeros after its text,
  // unless another field shares its bytes.
  std::vector<std::pair<int32_t, int32_t>> spans;
  for (const Field& field : fields) spans.emplace_back(field.offset, field.offset + field.width);
  std::sort(spans.begin(), spans.end());
  freshMask_ = ~uint64_t{0};
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].first < spans[i - 1].second) freshMask_ = 0;
  }
  fields_ = std::move(fields);
  writable_ = writable;
  writeError_ = 0;
  countsChanged_ = false;
  path_key_ = key;
  count_ = Get32(header, 16);
  next_serial_ = Get32(header, 20);
  record_size_ = record_size;
  data_start_ = data_start;
  current_ = 0;
  dirty_ = false;
  LoadCurrent();
  return true;
}

void ImportDatabase::Close() {
  if (fd_ < 0) return;
  FlushCurrent();
  WriteAllPending();
  ::close(fd_);
  fd_ = -1;
  fields_.clear();
  record_.clear();
  pending_.clear();
  inPending_ = false;
  freshFields_ = 0;
  std::lock_guard lock(open_mutex);
  OpenPaths().erase(path_key_);
}

std::optional<ImportDatabase::Stamp> ImportDatabase::FileStamp() const {
  struct stat info {};
  if (fd_ < 0 || fstat(fd_, &info) != 0) return std::nullopt;
  Stamp stamp;
  stamp.device = static_cast<uint64_t>(info.st_dev);
  stamp.inode = static_cast<uint64_t>(info.st_ino);
  stamp.size = static_cast<uint64_t>(info.st_size);
  stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changedNs = static_cast<int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  return stamp;
}

std::optional<ImportDatabase::Stamp> ImportDatabase::CloseWritten() {
  if (fd_ < 0) return std::nullopt;
  FlushCurrent();
  WriteAllPending();
  std::optional<Stamp> stamp = writeError_ != 0 ? std::nullopt : FileStamp();
  Close();
  return stamp;
}

std::string_view ImportDatabase::CurrentRecord() const {
  if (fd_ < 0 || current_ >= RecordCount()) return {};
  return std::string_view(Current(), static_cast<size_t>(record_size_));
}

bool ImportDatabase::Put(const char* data, size_t size, uint64_t offset) {
  const int error = fd_ >= 0 ? WriteAt(fd_, data, size, offset) : EBADF;
  if (error == 0) return true;
  if (writeError_ == 0) writeError_ = error;
  return false;
}

std::string ImportDatabase::FieldName(int n) const {
  if (n < 1 || n > FieldCount()) return std::string();
  return fields_[static_cast<size_t>(n - 1)].name;
}

const ImportDatabase::Field* ImportDatabase::FindField(std::string_view name) const {
  const int index = FieldIndex(name);
  return index < 0 ? nullptr : &fields_[static_cast<size_t>(index)];
}

int ImportDatabase::FieldIndex(std::string_view name) const {
  for (size_t i = 0; i < fields_.size(); ++i) {
    if (EqualsText(fields_[i].name, name, true)) return static_cast<int>(i);
  }
  return -1;
}

ImportDatabase::FieldView ImportDatabase::FieldAt(int index) const {
  if (index < 0 || index >= FieldCount()) return {};
  const Field& field = fields_[static_cast<size_t>(index)];
  return {field.offset, field.width};
}

int32_t ImportDatabase::FieldType(std::string_view name) const {
  const Field* field = FindField(name);
  return field ? field->type : 0;
}

char* ImportDatabase::Current() {
  return inPending_ ? pending_.data() + static_cast<size_t>(RecordOffset(current_) - pendingAt_)
                    : record_.data();
}

const char* ImportDatabase::Current() const { return const_cast<ImportDatabase*>(this)->Current(); }

bool ImportDatabase::LoadCurrent() {
  WritePending();
  record_.assign(static_cast<size_t>(record_size_), '\0');
  dirty_ = false;
  freshFields_ = 0;
  if (fd_ < 0 || current_ >= RecordCount()) return false;
  // A record the file lacks (a count larger than the file) reads as zeros.
  ReadAt(fd_, record_.data(), record_.size(), RecordOffset(current_));
  return true;
}

// Added records wait to go out together, this many bytes at a time, in
// writes that start and end on multiples of it (but the first and the last):
// the system then keeps the file in large pages, which are written, read and
// freed in less time than the same bytes in pages cut at record boundaries.
constexpr size_t kPendingBytes = size_t{1} << 20;

bool ImportDatabase::FlushCurrent() {
  if (!dirty_ || fd_ < 0) return true;
  dirty_ = false;
  // An added record is among the waiting ones already.
  if (inPending_) return true;
  return WritePending() && Put(record_.data(), record_.size(), RecordOffset(current_));
}

bool ImportDatabase::WritePending(uint64_t end) {
  if (pending_.empty()) return true;
  if (inPending_) {
    // The current record stays readable after its bytes went out.
    record_.assign(Current(), static_cast<size_t>(record_size_));
    inPending_ = false;
  }
  const uint64_t last = pendingAt_ + pending_.size();
  if (end <= pendingAt_ || end > last) end = last;
  const size_t out = static_cast<size_t>(end - pendingAt_);
  bool written = Put(pending_.data(), out, pendingAt_);
  pending_.erase(0, out);
  pendingAt_ = end;
  // The counts go out with each batch of records, one small write for some
  // hundred records: the file is read back only after Close, and a count
  // written with every record would cost a system call each.
  if (written && countsChanged_) written = WriteHeaderCounts();
  return written;
}

bool ImportDatabase::WriteAllPending() {
  const bool written = WritePending();
  return (!countsChanged_ || WriteHeaderCounts()) && written;
}

bool ImportDatabase::WriteHeaderCounts() {
  std::string counts(8, '\0');
  Set32(counts, 0, count_);
  Set32(counts, 4, next_serial_);
  if (!Put(counts.data(), counts.size(), 16)) return false;
  countsChanged_ = false;
  return true;
}

bool ImportDatabase::Clear() {
  if (fd_ < 0 || !writable_) return false;
  dirty_ = false;
  count_ = 0;
  current_ = 0;
  pending_.clear();  // records of the old count: the file is cut before them
  pendingAt_ = 0;
  inPending_ = false;
  freshFields_ = 0;
  record_.assign(static_cast<size_t>(record_size_), '\0');
  if (ftruncate(fd_, static_cast<off_t>(data_start_)) != 0) {
    if (writeError_ == 0) writeError_ = errno;
    return false;
  }
  return WriteHeaderCounts();
}

bool ImportDatabase::AddRecord() {
  if (fd_ < 0 || !writable_ || writeError_ != 0) return false;
  if (!FlushCurrent()) return false;
  const int32_t serial = next_serial_ < 1 ? 1 : next_serial_;
  const size_t size = static_cast<size_t>(record_size_);
  // The new record is made where it waits to go out: right after the
  // waiting ones, in room made once.
  if (inPending_ || !pending_.empty()) {
    const uint64_t end = pendingAt_ + pending_.size();
    if (end != RecordOffset(RecordCount())) {
      if (!WritePending()) return false;
    } else if (pending_.size() >= kPendingBytes && !WritePending(end / kPendingBytes * kPendingBytes)) {
      return false;
    }
  }
  current_ = RecordCount();
  count_ = static_cast<int32_t>(current_) + 1;
  next_serial_ = serial + 1;
  if (pending_.empty()) {
    pendingAt_ = RecordOffset(current_);
    pending_.reserve(kPendingBytes + 2 * size);
  }
  pending_.append(size, '\0');
  inPending_ = true;
  freshFields_ = freshMask_;
  const uint32_t bits = static_cast<uint32_t>(serial);
  const unsigned char serialBytes[4] = {static_cast<unsigned char>(bits), static_cast<unsigned char>(bits >> 8),
                                        static_cast<unsigned char>(bits >> 16), static_cast<unsigned char>(bits >> 24)};
  std::memcpy(Current(), serialBytes, sizeof serialBytes);
  // The record's bytes and the header's counts follow with its batch or on Close.
  dirty_ = true;
  countsChanged_ = true;
  return true;
}

bool ImportDatabase::WriteText(std::string_view name, std::string_view text) {
  return WriteTextAt(FieldIndex(name), text);
}

bool ImportDatabase::WriteTextAt(int index, std::string_view text) {
  if (index < 0 || index >= FieldCount() || fd_ < 0 || !writable_ || current_ >= RecordCount()) return false;
  const Field* field = &fields_[static_cast<size_t>(index)];
  const size_t width = static_cast<size_t>(field->width);
  size_t keep = std::min(text.size(), text.find('\0'));
  if (keep > width) keep = width;
  if (keep == width && keep < text.size()) {
    // Never keep half of a two-byte character.
    size_t at = 0;
    while (at < keep) {
      const size_t next = at + GbkCharLength(text, at);
      if (next > keep) break;
      at = next;
    }
    keep = at;
  }
  char* out = Current() + field->offset;
  std::memcpy(out, text.data(), keep);
  // A field of a record just added holds zeros already.
  const uint64_t bit = index < 64 ? uint64_t{1} << index : 0;
  if ((freshFields_ & bit) == 0) std::memset(out + keep, 0, width - keep);
  freshFields_ &= ~bit;
  dirty_ = true;
  return true;
}

std::string ImportDatabase::ReadText(std::string_view name) const {
  const Field* field = FindField(name);
  if (field == nullptr || fd_ < 0 || current_ >= RecordCount()) return std::string();
  return std::string(TextIn(Current(), {field->offset, field->width}));
}

int32_t ImportDatabase::CurrentSerial() const {
  if (fd_ < 0 || current_ >= RecordCount()) return 0;
  return Get32(std::string_view(Current(), 4), 0);
}

void ImportDatabase::ReadAllRecords(const std::function<void(const char* record)>& visit) {
  if (fd_ < 0) return;
  FlushCurrent();
  WriteAllPending();
  const size_t size = static_cast<size_t>(record_size_);
  const size_t perBlock = std::max<size_t>(1, kPendingBytes / size);
  std::string block(perBlock * size, '\0');
  while (current_ < RecordCount()) {
    const size_t count = std::min<size_t>(perBlock, static_cast<size_t>(RecordCount() - current_));
    // Records the file lacks read as zeros, as LoadCurrent leaves them.
    const size_t got = ReadUpTo(fd_, block.data(), count * size, RecordOffset(current_));
    std::memset(block.data() + got, 0, count * size - got);
    for (size_t i = 0; i < count; ++i) visit(block.data() + i * size);
    current_ += static_cast<int64_t>(count);
  }
  LoadCurrent();
}

void ImportDatabase::Skip() {
  if (fd_ < 0 || current_ >= RecordCount()) return;
  FlushCurrent();
  ++current_;
  LoadCurrent();
}

}  // namespace zentrova
