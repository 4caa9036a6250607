/*
 * Writes and reads the compound-file container that holds a workbook stream. The writer uses one
 * fixed layout: the header sector, the stream from sector 0, one directory sector, then the
 * allocation-table sectors and any extra sectors that list them. LayoutFor sizes these parts, and
 * FinishCompoundFile fills them in around a stream already placed after a 512-byte header gap, a
 * step that BuildCompoundFile and in-place builders share. CompoundReader parses the header and
 * allocation table in Load; StreamView then finds a stream by name and returns it as a view when
 * its sectors are contiguous, or else as a copy from regular sectors or the mini stream.
 */
#include "records/xls/compound_file.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "records/xls/little_endian.h"

namespace zentrova {
namespace {

using little_endian::Get16;
using little_endian::Get32;
using little_endian::Put16;
using little_endian::Put32;

constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kDifatSector = 0xFFFFFFFC;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr size_t kSectorSize = 512;
constexpr size_t kEntriesPerSector = kSectorSize / 4;
constexpr size_t kHeaderDifatEntries = 109;
constexpr size_t kMiniStreamCutoff = 4096;
constexpr size_t kDirectoryEntrySize = 128;
constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

size_t CeilDiv(size_t a, size_t b) { return (a + b - 1) / b; }

// Writes one 128-byte directory entry at `at`.
void PutDirectoryEntry(std::string& out, size_t at, std::string_view name, uint8_t type,
                       uint32_t child, uint32_t start, uint32_t size) {
  // Names are stored as 16-bit units, one widened byte each, at most 31 of them so a terminating
  // zero fits in 64 bytes; the length field counts that zero, so "Root Entry" gives 22.
  for (size_t i = 0; i < name.size() && i < 31; ++i) Put16(out, at + 2 * i, static_cast<unsigned char>(name[i]));
  Put16(out, at + 64, name.empty() ? 0 : static_cast<uint16_t>((name.size() + 1) * 2));
  out[at + 66] = static_cast<char>(type);
  // Unused entries (type 0) keep colour 0, and every entry has no siblings, so only the root's
  // child link reaches the stream.
  out[at + 67] = static_cast<char>(type == 0 ? 0 : 1);  // black
  Put32(out, at + 68, kNoStream);
  Put32(out, at + 72, kNoStream);
  Put32(out, at + 76, child);
  Put32(out, at + 116, start);
  Put32(out, at + 120, size);
}

// Where the parts of a container lie, in sectors after the header.
struct Layout {
  size_t stream_size = 0;  // at least kMiniStreamCutoff
  size_t stream_sectors = 0;
  size_t fat_sectors = 0;
  size_t difat_sectors = 0;
  size_t total_sectors = 0;
};

Layout LayoutFor(size_t stream_bytes) {
  Layout layout;
  // A stream below the cutoff would belong in the mini stream; padding it up to the cutoff keeps
  // the one stream in regular sectors.
  layout.stream_size = stream_bytes < kMiniStreamCutoff ? kMiniStreamCutoff : stream_bytes;
  layout.stream_sectors = CeilDiv(layout.stream_size, kSectorSize);
  const size_t dir_sectors = 1;
  // The table must also cover its own sectors and the extra list sectors, so the sizes are
  // recomputed until they stop changing. For example, 10,000 bytes give 20 stream sectors; a total
  // of 21 needs one table sector, and a total of 22 still needs one, so the result is 22 sectors
  // and a 23-sector file.
  for (;;) {
    size_t total = layout.stream_sectors + dir_sectors + layout.fat_sectors + layout.difat_sectors;
    size_t need_fat = CeilDiv(total, kEntriesPerSector);
    size_t need_difat =
        need_fat > kHeaderDifatEntries ? CeilDiv(need_fat - kHeaderDifatEntries, kEntriesPerSector - 1) : 0;
    if (need_fat == layout.fat_sectors && need_difat == layout.difat_sectors) break;
    layout.fat_sectors = need_fat;
    layout.difat_sectors = need_difat;
  }
  layout.total_sectors = layout.stream_sectors + dir_sectors + layout.fat_sectors + layout.difat_sectors;
  return layout;
}

}  // namespace

bool HasCompoundFileSignature(std::string_view bytes) {
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

size_t CompoundFileSize(size_t stream_size) {
  return kSectorSize * (1 + LayoutFor(stream_size).total_sectors);
}

std::string BuildCompoundFile(std::string_view stream_name, std::string_view stream) {
  std::string out;
  out.reserve(CompoundFileSize(stream.size()));
  out.resize(kCompoundHeaderSize);
  out.append(stream);
  FinishCompoundFile(out, stream_name);
  return out;
}

void FinishCompoundFile(std::string& out, std::string_view stream_name) {
  static_assert(kCompoundHeaderSize == kSectorSize);
  const Layout layout = LayoutFor(out.size() - kCompoundHeaderSize);
  const size_t stream_size = layout.stream_size;
  const size_t stream_sectors = layout.stream_sectors;
  const size_t fat_sectors = layout.fat_sectors;
  const size_t difat_sectors = layout.difat_sectors;
  const uint32_t dir_start = static_cast<uint32_t>(stream_sectors);
  const uint32_t fat_start = dir_start + 1;
  const uint32_t difat_start = fat_start + static_cast<uint32_t>(fat_sectors);

  // The stream stays where it is; the rest of its last sector and the tables are zero bytes first.
  std::memset(out.data(), 0, kCompoundHeaderSize);
  out.resize(kSectorSize * (1 + layout.total_sectors), '\0');

  // Header.
  std::memcpy(out.data(), kSignature, sizeof kSignature);
  Put16(out, 24, 0x003E);
  Put16(out, 26, 0x0003);
  Put16(out, 28, 0xFFFE);
  // Offset 30 holds the sector shift (9 gives 512 bytes) and offset 32 the mini-sector shift, the
  // two fields Load checks.
  Put16(out, 30, 9);
  Put16(out, 32, 6);
  Put32(out, 44, static_cast<uint32_t>(fat_sectors));
  Put32(out, 48, dir_start);
  Put32(out, 56, kMiniStreamCutoff);
  // The stream is never below the cutoff, so the file has no mini stream: the mini table starts at
  // end of chain, and so does the root's own chain.
  Put32(out, 60, kEndOfChain);
  Put32(out, 64, 0);
  Put32(out, 68, difat_sectors ? difat_start : kEndOfChain);
  Put32(out, 72, static_cast<uint32_t>(difat_sectors));
  for (size_t i = 0; i < kHeaderDifatEntries; ++i) {
    Put32(out, 76 + 4 * i, i < fat_sectors ? fat_start + static_cast<uint32_t>(i) : kFreeSector);
  }

  auto sector_offset = [](size_t sector) { return kSectorSize * (1 + sector); };

  // Directory: root, the stream, two unused entries.
  size_t dir = sector_offset(dir_start);
  // The root's child is entry 1, the stream, which starts at sector 0.
  PutDirectoryEntry(out, dir, "Root Entry", 5, 1, kEndOfChain, 0);
  PutDirectoryEntry(out, dir + kDirectoryEntrySize, stream_name, 2, kNoStream, 0,
                    static_cast<uint32_t>(stream_size));
  PutDirectoryEntry(out, dir + 2 * kDirectoryEntrySize, "", 0, kNoStream, 0, 0);
  PutDirectoryEntry(out, dir + 3 * kDirectoryEntrySize, "", 0, kNoStream, 0, 0);

  // Sector allocation table.
  std::vector<uint32_t> fat(fat_sectors * kEntriesPerSector, kFreeSector);
  for (size_t i = 0; i < stream_sectors; ++i) {
    // The stream's sectors chain in order, 0 to 1 to 2 and so on, with the last one ending the
    // chain.
    fat[i] = i + 1 < stream_sectors ? static_cast<uint32_t>(i + 1) : kEndOfChain;
  }
  fat[dir_start] = kEndOfChain;
  for (size_t i = 0; i < fat_sectors; ++i) fat[fat_start + i] = kFatSector;
  for (size_t i = 0; i < difat_sectors; ++i) fat[difat_start + i] = kDifatSector;
  // Entries past the total sector count stay free; the table is written across its own sectors,
  // 128 entries to each.
  for (size_t i = 0; i < fat.size(); ++i) {
    Put32(out, sector_offset(fat_start + i / kEntriesPerSector) + 4 * (i % kEntriesPerSector), fat[i]);
  }

  // Extra sectors listing the allocation-table sectors beyond the header's 109.
  for (size_t d = 0; d < difat_sectors; ++d) {
    size_t at = sector_offset(difat_start + d);
    for (size_t i = 0; i < kEntriesPerSector - 1; ++i) {
      size_t fat_index = kHeaderDifatEntries + d * (kEntriesPerSector - 1) + i;
      Put32(out, at + 4 * i, fat_index < fat_sectors ? fat_start + static_cast<uint32_t>(fat_index) : kFreeSector);
    }
    Put32(out, at + 4 * (kEntriesPerSector - 1),
          d + 1 < difat_sectors ? difat_start + static_cast<uint32_t>(d + 1) : kEndOfChain);
  }
}

namespace {

class CompoundReader {
 public:
  explicit CompoundReader(std::string_view file) : file_(file) {}

  bool Load() {
    // The header is read as its first 512 bytes even with 4096-byte sectors; sector shifts other
    // than 9 and 12 are refused.
    if (file_.size() < 512 || !HasCompoundFileSignature(file_)) return false;
    uint16_t shift = Get16(file_, 30);
    if (shift != 9 && shift != 12) return false;
    sector_size_ = size_t{1} << shift;
    if (Get16(file_, 32) != 6) return false;
    // This counts the sectors after the header: 11,776 bytes at 512 give 22, and 11,800 give 23,
    // because a cut last sector still counts.
    sector_count_ = file_.size() / sector_size_;  // the header takes the first sector's room
    if (sector_count_ > 0) sector_count_ -= 1;
    if (file_.size() % sector_size_ != 0) sector_count_ += 1;  // a cut last sector still counts

    const uint32_t fat_count = Get32(file_, 44);
    // A table that claims more sectors than the file has is refused before anything is gathered.
    if (fat_count > sector_count_) return false;
    std::vector<uint32_t> fat_sectors;
    for (size_t i = 0; i < kHeaderDifatEntries && fat_sectors.size() < fat_count; ++i) {
      fat_sectors.push_back(Get32(file_, 76 + 4 * i));
    }
    uint32_t difat = Get32(file_, 68);
    const size_t per_difat = sector_size_ / 4 - 1;
    size_t steps = 0;
    while (fat_sectors.size() < fat_count) {
      // A chain of list sectors longer than the sector count must be a loop, so the walk stops
      // there.
      if (difat >= sector_count_ || ++steps > sector_count_) return false;
      std::string_view s = Sector(difat);
      if (s.size() != sector_size_) return false;
      for (size_t i = 0; i < per_difat && fat_sectors.size() < fat_count; ++i) fat_sectors.push_back(Get32(s, 4 * i));
      difat = Get32(s, 4 * per_difat);
    }
    fat_.reserve(fat_sectors.size() * (sector_size_ / 4));
    for (uint32_t id : fat_sectors) {
      if (id >= sector_count_) return false;
      std::string_view s = Sector(id);
      if (s.size() != sector_size_) return false;
      for (size_t i = 0; i < sector_size_ / 4; ++i) fat_.push_back(Get32(s, 4 * i));
    }
    return true;
  }

  std::optional<std::string> Stream(std::string_view name) {
    std::string copy;
    std::optional<std::string_view> bytes = StreamView(name, copy);
    if (!bytes) return std::nullopt;
    // A view into the file is copied out, while one that points into `copy` is moved.
    if (bytes->data() != copy.data()) return std::string(*bytes);
    return copy;
  }

  // The stream's bytes: a view into the file when its sectors lie one after
  // the other, else a copy kept in `copy`.
  std::optional<std::string_view> StreamView(std::string_view name, std::string& copy) {
    std::optional<std::string> dir = Chain(Get32(file_, 48), fat_, std::nullopt);
    if (!dir) return std::nullopt;
    const size_t entries = dir->size() / kDirectoryEntrySize;
    // Entry 0 must be the root (type 5), and only stream entries (type 2) are matched by name.
    if (entries == 0 || static_cast<uint8_t>((*dir)[66]) != 5) return std::nullopt;
    for (size_t e = 0; e < entries; ++e) {
      std::string_view entry = std::string_view(*dir).substr(e * kDirectoryEntrySize, kDirectoryEntrySize);
      if (static_cast<uint8_t>(entry[66]) != 2 || !NameIs(entry, name)) continue;
      uint32_t start = Get32(entry, 116);
      size_t size = Get32(entry, 120);
      std::optional<std::string> bytes;
      // The cutoff is read from the file, not assumed: sizes at or above it lie in regular
      // sectors, and smaller ones lie in the mini stream that the root's chain holds.
      if (size >= Get32(file_, 56)) {
        if (std::optional<std::string_view> view = ContiguousChain(start, size)) return view;
        bytes = Chain(start, fat_, size);
      } else {
        bytes = MiniStream(std::string_view(*dir).substr(0, kDirectoryEntrySize), start, size);
      }
      if (!bytes) return std::nullopt;
      copy = std::move(*bytes);
      return std::string_view(copy);
    }
    return std::nullopt;
  }

 private:
  static bool NameIs(std::string_view entry, std::string_view name) {
    uint16_t bytes = Get16(entry, 64);
    // The stored length counts the terminating zero, in bytes, and cannot exceed the 64-byte name
    // field; a 4-character name needs 10.
    if (bytes != (name.size() + 1) * 2 || bytes > 64) return false;
    for (size_t i = 0; i < name.size(); ++i) {
      if (Get16(entry, 2 * i) != static_cast<unsigned char>(name[i])) return false;
    }
    return true;
  }

  // The bytes of sector `id` (fewer than a sector only for a cut last sector).
  std::string_view Sector(uint32_t id) const {
    size_t at = sector_size_ * (size_t{id} + 1);
    // A sector past the end of the file gives an empty view, which callers treat as a failure.
    if (at >= file_.size()) return std::string_view();
    return file_.substr(at, sector_size_);
  }

  // Follows a chain of regular sectors. With `size`, stops once that many
  // bytes are read and fails when the chain is shorter.
  std::optional<std::string> Chain(uint32_t start, const std::vector<uint32_t>& fat,
                                   std::optional<size_t> size) const {
    std::string out;
    if (size) {
      // A size taken from the file that is larger than the file itself cannot be met, so this
      // fails before reserving memory for it.
      if (*size > file_.size()) return std::nullopt;
      out.reserve(*size);
    }
    // seen stops a chain that loops back on itself.
    std::vector<bool> seen(fat.size());
    uint32_t id = start;
    while (id != kEndOfChain) {
      if (size && out.size() >= *size) break;
      if (id >= fat.size() || id >= sector_count_ || seen[id]) return std::nullopt;
      seen[id] = true;
      std::string_view s = Sector(id);
      if (s.empty()) return std::nullopt;
      out.append(s);
      if (s.size() != sector_size_) break;  // a cut last sector ends every chain
      id = fat[id];
    }
    if (size) {
      if (out.size() < *size) return std::nullopt;
      out.resize(*size);
    }
    return out;
  }

  // The `size` bytes of the chain from `start` when its sectors follow one
  // another in the file (as a writer lays a stream out): what Chain() gives,
  // without a copy. nullopt otherwise.
  std::optional<std::string_view> ContiguousChain(uint32_t start, size_t size) const {
    const size_t sectors = (size + sector_size_ - 1) / sector_size_;
    for (size_t i = 0; i < sectors; ++i) {
      const size_t id = size_t{start} + i;
      if (id >= fat_.size() || id >= sector_count_) return std::nullopt;
      // The last sector's table entry is not checked, because the size alone bounds the bytes
      // taken.
      if (i + 1 < sectors && fat_[id] != id + 1) return std::nullopt;
    }
    const size_t at = sector_size_ * (size_t{start} + 1);
    // All `size` bytes must lie inside the file, a cut last sector included.
    if (at > file_.size() || file_.size() - at < size) return std::nullopt;
    return file_.substr(at, size);
  }

  std::optional<std::string> MiniStream(std::string_view root, uint32_t start, size_t size) const {
    // Mini sectors are 64 bytes, matching the mini-sector shift of 6 in the header.
    constexpr size_t kMini = 64;
    if (size == 0) return std::string();
    // The mini stream's sectors are the root entry's chain, and the mini table is the chain that
    // starts at header offset 60.
    std::optional<std::string> container = Chain(Get32(root, 116), fat_, std::nullopt);
    std::optional<std::string> mini_fat_bytes = Chain(Get32(file_, 60), fat_, std::nullopt);
    if (!container || !mini_fat_bytes) return std::nullopt;
    std::vector<uint32_t> mini_fat(mini_fat_bytes->size() / 4);
    for (size_t i = 0; i < mini_fat.size(); ++i) mini_fat[i] = Get32(*mini_fat_bytes, 4 * i);
    std::string out;
    std::vector<bool> seen(mini_fat.size());
    uint32_t id = start;
    while (out.size() < size) {
      if (id >= mini_fat.size() || seen[id]) return std::nullopt;
      seen[id] = true;
      size_t at = size_t{id} * kMini;
      // Each mini sector must lie wholly inside the mini stream; the last one read is cut back to
      // `size`.
      if (at + kMini > container->size()) return std::nullopt;
      out.append(*container, at, kMini);
      id = mini_fat[id];
    }
    out.resize(size);
    return out;
  }

  std::string_view file_;
  size_t sector_size_ = kSectorSize;
  size_t sector_count_ = 0;
  std::vector<uint32_t> fat_;
};

}  // namespace

std::optional<std::string> ReadCompoundStream(std::string_view file, std::string_view stream_name) {
  CompoundReader reader(file);
  if (!reader.Load()) return std::nullopt;
  return reader.Stream(stream_name);
}

std::optional<std::string_view> ReadCompoundStreamView(std::string_view file, std::string_view stream_name,
                                                       std::string& copy) {
  CompoundReader reader(file);
  if (!reader.Load()) return std::nullopt;
  return reader.StreamView(stream_name, copy);
}

}  // namespace zentrova
