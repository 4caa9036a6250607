/*
 * Implements the packed row blocks, the id index and the locked list operations declared in the
 * header. A PackedRow is built as one allocation whose head holds a holder count; copies raise
 * that count and Release frees the block when the last holder lets go. TextTable keeps rows_, ids_
 * (the id at each position) and index_ (each id's position) in step under one mutex, and the index
 * must be rebuilt whenever positions shift. Each change that takes effect records itself in
 * changes_ while locked, then calls Notify after unlocking.
 */
#include "foundation/text_table.h"

#include <algorithm>
#include <memory>
#include <new>


namespace zentrova {

// Writes the head, then `count` end offsets, then the texts back to back. Cells "ab", "", "c" with
// count 4 give ends 2, 2, 3, 3 and 3 text bytes. Cells past `given`, and empty cells, only repeat
// the previous end. Cells beyond `count` are dropped, and count 0 leaves the row with no block.
PackedRow::PackedRow(const std::string_view* cells, size_t given, size_t count) {
  if (count == 0) return;
  given = std::min(given, count);
  size_t textBytes = 0;
  for (size_t i = 0; i < given; ++i) textBytes += cells[i].size();
  const size_t head = sizeof(Head) + sizeof(uint32_t) * count;
  block_ = static_cast<char*>(::operator new(head + textBytes));
  // The holder count starts at 1, for this row.
  new (block_) Head{{1}, static_cast<uint32_t>(count)};
  char* texts = block_ + head;
  uint32_t end = 0;
  for (size_t i = 0; i < count; ++i) {
    if (i < given && !cells[i].empty()) {
      std::memcpy(texts + end, cells[i].data(), cells[i].size());
      end += static_cast<uint32_t>(cells[i].size());
    }
    // Each end is stored after its cell, so cell i is the bytes from End(i-1) (0 for the first) up
    // to End(i).
    std::memcpy(block_ + sizeof(Head) + sizeof end * i, &end, sizeof end);
  }
}

// Only the holder whose decrement takes the count from 1 to 0 destroys the head and frees the
// block. block_ is cleared in every case, so a second Release does nothing.
void PackedRow::Release() {
  if (!block_) return;
  Head* head = reinterpret_cast<Head*>(block_);
  if (head->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    head->~Head();
    ::operator delete(block_);
  }
  block_ = nullptr;
}

namespace {

// Views of a row's cells gathered for packing: on the stack for rows of up
// to 64 cells, which every list of the program has.
class CellViews {
 public:
  // The heap vector is filled only above 64 cells, and both accessors choose it just when it is
  // non-empty. For example, 100 cells use a heap vector of 100.
  explicit CellViews(size_t count) {
    if (count > std::size(stack_)) heap_.resize(count);
  }
  std::string_view& operator[](size_t i) { return heap_.empty() ? stack_[i] : heap_[i]; }
  const std::string_view* data() const { return heap_.empty() ? stack_ : heap_.data(); }

 private:
  std::string_view stack_[64];
  std::vector<std::string_view> heap_;
};

// The row's own cells, as views into it.
CellViews ViewsOf(const PackedRow& row) {
  CellViews views(row.size());
  for (size_t i = 0; i < row.size(); ++i) views[i] = row[i];
  return views;
}

}  // namespace

// The views point into the strings of `cells`. The row is packed into a temporary and then moved
// into *this.
PackedRow::PackedRow(const std::vector<std::string>& cells, size_t count) {
  const size_t given = std::min(cells.size(), count);
  CellViews views(given);
  for (size_t i = 0; i < given; ++i) views[i] = cells[i];
  *this = PackedRow(views.data(), given, count);
}

std::vector<std::string> PackedRow::Cells() const {
  std::vector<std::string> cells;
  cells.reserve(size());
  for (std::string_view cell : *this) cells.emplace_back(cell);
  return cells;
}

void RowIdIndex::Clear() {
  keys_.clear();
  places_.clear();
  mask_ = 0;
  count_ = 0;
}

// Capacity is the smallest power of two that is at least 16 and at least twice `atLeast`. For
// example, atLeast 20 goes 16, 32, 64. Every slot is cleared, so callers must add the entries
// again.
void RowIdIndex::Grow(size_t atLeast) {
  // At most half full, so a probe ends soon.
  size_t capacity = 16;
  while (capacity < 2 * atLeast) capacity *= 2;
  keys_.assign(capacity, 0);
  places_.assign(capacity, 0);
  mask_ = capacity - 1;
  count_ = 0;
}

void RowIdIndex::Rebuild(const std::vector<std::uint64_t>& ids) {
  Grow(ids.size());
  for (size_t place = 0; place < ids.size(); ++place) Add(ids[place], place);
}

void RowIdIndex::Add(std::uint64_t id, size_t place) {
  // The table grows before it would become more than half full. An empty table (size 0) grows to
  // 16 here. After Grow there is room for the old entries, so adding them back never grows the
  // table again.
  if (2 * (count_ + 1) > keys_.size()) {
    // Keep the entries while the table grows.
    std::vector<std::uint64_t> keys = std::move(keys_);
    std::vector<std::uint32_t> places = std::move(places_);
    Grow(count_ + 1);
    for (size_t i = 0; i < keys.size(); ++i) {
      if (keys[i] != 0) Add(keys[i], places[i]);
    }
  }
  // Linear probing from the id's low bits. An id already present keeps its slot, gets its place
  // overwritten and is not counted twice.
  size_t slot = Slot(id);
  while (keys_[slot] != 0 && keys_[slot] != id) slot = (slot + 1) & mask_;
  if (keys_[slot] == 0) ++count_;
  keys_[slot] = id;
  places_[slot] = static_cast<std::uint32_t>(place);
}

// Id 0 marks a free slot, so it is never found. The probe always ends because at least half the
// slots stay free.
size_t RowIdIndex::Find(std::uint64_t id) const {
  if (keys_.empty() || id == 0) return kMissing;
  for (size_t slot = Slot(id);; slot = (slot + 1) & mask_) {
    if (keys_[slot] == id) return places_[slot];
    if (keys_[slot] == 0) return kMissing;
  }
}

TextTable::TextTable(std::vector<std::string> columnTitles) : titles_(std::move(columnTitles)) {}

std::vector<std::string> TextTable::ColumnTitles() const {
  std::lock_guard lock(mutex_);
  return titles_;
}

std::string TextTable::ColumnTitle(size_t column) const {
  std::lock_guard lock(mutex_);
  return column < titles_.size() ? titles_[column] : std::string();
}

void TextTable::SetColumnTitles(std::vector<std::string> titles) {
  {
    std::lock_guard lock(mutex_);
    titles_ = std::move(titles);
    for (auto& row : rows_) NormaliseLocked(row);
    changes_.structure = true;
  }
  Notify();
}

size_t TextTable::RowCount() const {
  std::lock_guard lock(mutex_);
  return rows_.size();
}

PackedRow TextTable::PackLocked(const Row& cells) const { return PackedRow(cells, titles_.size()); }

// The row is packed again from views into its own old block. That block stays held by `row` until
// the assignment, so the views remain valid while packing.
void TextTable::NormaliseLocked(PackedRow& row) const {
  if (row.size() == titles_.size()) return;
  const CellViews views = ViewsOf(row);
  row = PackedRow(views.data(), row.size(), titles_.size());
}

void TextTable::ReindexLocked() {
  index_.Rebuild(ids_);
}

// The starting values SIZE_MAX and 0 mean the first marked row sets both ends of the range.
void TextTable::MarkRowLocked(size_t index) {
  changes_.firstRow = std::min(changes_.firstRow, index);
  changes_.lastRow = std::max(changes_.lastRow, index);
}

// The front element always exists, because one row yields exactly one id.
TextTable::RowId TextTable::AppendRow(Row cells) {
  std::vector<Row> one;
  one.push_back(std::move(cells));
  return AppendRows(std::move(one)).front();
}

std::vector<TextTable::RowId> TextTable::AppendRows(std::vector<Row> rows) {
  std::vector<RowId> ids;
  ids.reserve(rows.size());
  {
    std::lock_guard lock(mutex_);
    // Room for a batch at once; single rows keep the vector's own growth.
    if (rows.size() > 1) rows_.reserve(rows_.size() + rows.size());
    for (const auto& cells : rows) {
      RowId id = nextId_++;
      rows_.push_back(PackLocked(cells));
      ids_.push_back(id);
      // Appending shifts no other row, so adding one entry to the index is enough.
      index_.Add(id, rows_.size() - 1);
      ids.push_back(id);
    }
    changes_.structure = true;
  }
  Notify();
  return ids;
}

TextTable::RowId TextTable::InsertRow(size_t index, Row cells) {
  RowId id;
  {
    std::lock_guard lock(mutex_);
    index = std::min(index, rows_.size());
    id = nextId_++;
    // Every row after `index` moves down one place, which is why the whole index is rebuilt below.
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), PackLocked(cells));
    ids_.insert(ids_.begin() + static_cast<std::ptrdiff_t>(index), id);
    ReindexLocked();
    changes_.structure = true;
  }
  Notify();
  return id;
}

void TextTable::Clear() {
  {
    std::lock_guard lock(mutex_);
    rows_.clear();
    ids_.clear();
    index_.Clear();
    // rewrites_ counts whole-list replacements (Clear and ReplaceAll), so a reader can tell that
    // positions it held no longer apply.
    ++rewrites_;
    changes_.structure = true;
  }
  Notify();
}

std::uint64_t TextTable::Rewrites() const {
  std::lock_guard lock(mutex_);
  return rewrites_;
}

void TextTable::ReplaceAll(std::vector<Row> rows) {
  std::vector<PackedRow> packed;
  packed.reserve(rows.size());
  // The titles are read under a separate lock and the rows are packed outside it. The PackedRow
  // overload normalises them again in case the titles changed meanwhile.
  const size_t columns = ColumnTitles().size();
  for (const Row& cells : rows) packed.emplace_back(cells, columns);
  ReplaceAll(std::move(packed));
}

void TextTable::ReplaceAll(std::vector<PackedRow> rows) {
  {
    std::lock_guard lock(mutex_);
    rows_.swap(rows);  // the old rows are freed after the lock is released
    ids_.clear();
    ids_.reserve(rows_.size());
    for (auto& row : rows_) {
      NormaliseLocked(row);  // the titles may have changed since the rows were packed
      // Every row gets a fresh id, so ids from before the replacement no longer find anything.
      ids_.push_back(nextId_++);
    }
    ReindexLocked();
    ++rewrites_;
    changes_.structure = true;
  }
  Notify();
}

// Ids that are unknown or repeated are ignored. The compaction keeps order: from A B C D, removing
// B and D leaves A C, with the index rebuilt to match.
size_t TextTable::RemoveRows(const std::vector<RowId>& ids) {
  size_t removed = 0;
  // Freed after the lock is released, so readers need not wait for it; here,
  // not on another thread: 75,000 rows of 100,000 go in about 5 ms more
  // (bench/list_records_bench, filter deletions 6.4-8.8 ms against 3.0-5.3 ms).
  std::vector<PackedRow> gone;
  {
    std::lock_guard lock(mutex_);
    // One mark per row, found through the id index: no allocation per id.
    std::vector<bool> doomed(rows_.size(), false);
    for (RowId id : ids) {
      const size_t place = index_.Find(id);
      if (place != RowIdIndex::kMissing) doomed[place] = true;
    }
    gone.reserve(std::min(ids.size(), rows_.size()));
    size_t out = 0;
    for (size_t i = 0; i < rows_.size(); ++i) {
      if (doomed[i]) {
        ++removed;
        gone.push_back(std::move(rows_[i]));
        continue;
      }
      if (out != i) {
        rows_[out] = std::move(rows_[i]);
        ids_[out] = ids_[i];
      }
      ++out;
    }
    rows_.resize(out);
    ids_.resize(out);
    // When nothing was removed, the index, the change marks and the callback are all left alone.
    if (removed) {
      ReindexLocked();
      changes_.structure = true;
    }
  }
  if (removed) Notify();
  return removed;
}

// The id is read under one lock and the row removed by id under another. A row moved between the
// two steps is still the one removed; a row already gone gives false.
bool TextTable::RemoveRowAt(size_t index) {
  RowId id = IdAt(index);
  return id != kNoRow && RemoveRows({id}) == 1;
}

TextTable::RowId TextTable::IdAt(size_t index) const {
  std::lock_guard lock(mutex_);
  return index < ids_.size() ? ids_[index] : kNoRow;
}

std::optional<size_t> TextTable::IndexOf(RowId id) const {
  std::lock_guard lock(mutex_);
  const size_t place = index_.Find(id);
  if (place == RowIdIndex::kMissing) return std::nullopt;
  return place;
}

std::string TextTable::Cell(size_t row, size_t column) const {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size() || column >= rows_[row].size()) return {};
  return std::string(rows_[row][column]);
}

std::string TextTable::CellById(RowId id, size_t column) const {
  std::lock_guard lock(mutex_);
  const size_t place = index_.Find(id);
  if (place == RowIdIndex::kMissing || column >= rows_[place].size()) return {};
  return std::string(rows_[place][column]);
}

TextTable::Row TextTable::RowAt(size_t row) const {
  std::lock_guard lock(mutex_);
  return row < rows_.size() ? rows_[row].Cells() : Row();
}

std::vector<TextTable::Row> TextTable::Rows() const {
  std::lock_guard lock(mutex_);
  std::vector<Row> rows;
  rows.reserve(rows_.size());
  for (const PackedRow& row : rows_) rows.push_back(row.Cells());
  return rows;
}

std::vector<PackedRow> TextTable::RowSnapshot() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void TextTable::VisitRows(const std::function<void(RowId id, const RowView& row)>& visit) const {
  // `next` carries the position across steps, and the lock is released at the end of each loop
  // pass.
  for (size_t next = 0;;) {
    std::lock_guard lock(mutex_);
    if (next >= rows_.size()) return;
    const size_t end = std::min(rows_.size(), next + kVisitStep);
    for (; next < end; ++next) visit(ids_[next], rows_[next]);
  }
}

bool TextTable::SetCell(RowId id, size_t column, std::string value) {
  return SetCells(id, {{column, std::move(value)}});
}

// The views point into the old block and into `cells`, and both outlive the packing. Callers must
// check every column first, because `views[column]` is not bounds-checked.
void TextTable::RewriteLocked(PackedRow& row, const std::vector<std::pair<size_t, std::string>>& cells) const {
  CellViews views = ViewsOf(row);
  for (const auto& [column, value] : cells) views[column] = value;  // a later write to a column wins
  row = PackedRow(views.data(), row.size(), row.size());
}

bool TextTable::SetCellAt(size_t row, size_t column, std::string value) {
  {
    std::lock_guard lock(mutex_);
    if (row >= rows_.size() || column >= rows_[row].size()) return false;
    RewriteLocked(rows_[row], {{column, value}});
    MarkRowLocked(row);
  }
  Notify();
  return true;
}

bool TextTable::SetCells(RowId id, const std::vector<std::pair<size_t, std::string>>& cells) {
  {
    std::lock_guard lock(mutex_);
    const size_t place = index_.Find(id);
    if (place == RowIdIndex::kMissing) return false;
    PackedRow& row = rows_[place];
    // Every column is checked before anything is written, so one bad column leaves the row
    // unchanged.
    for (const auto& [column, value] : cells) {
      if (column >= row.size()) return false;
    }
    RewriteLocked(row, cells);
    MarkRowLocked(place);
  }
  Notify();
  return true;
}

void TextTable::SetChangeCallback(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

// Returns what has built up and resets it, so each change is reported to one taker only.
TableChanges TextTable::TakeChanges() {
  std::lock_guard lock(mutex_);
  TableChanges taken = changes_;
  changes_ = TableChanges();
  return taken;
}

// The callback is copied under the lock but called after it is released, so a callback on this
// thread can call into the table without deadlocking.
void TextTable::Notify() {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
  }
  if (callback) callback();
}

}  // namespace zentrova
