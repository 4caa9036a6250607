// A list of GBK text rows shared between worker threads and a view.
// Every list of the program (results, subscriptions, companies, numbers) is one
// of these: workers, filters and exports read and write the table; a view only
// shows it. Rows carry stable ids so a worker's row stays its row when others
// are deleted. All members are thread-safe.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zentrova {

// What changed since the last TakeChanges(): rows added, removed or reordered
// (structure), or cells rewritten in rows firstRow..lastRow (positions).
struct TableChanges {
  bool structure = false;
  size_t firstRow = SIZE_MAX;
  size_t lastRow = 0;
  bool Any() const { return structure || firstRow <= lastRow; }
};

// One row's cells kept in one block: the cell count, the end of each cell's
// text, then the texts one after another. A big list is then one allocation
// per row instead of one per cell. `list_records_bench --only machinery`
// against a vector of strings per row, 1,000,000 result rows: 370 MB of heap
// against 820 MB, and dropping the rows a filter drops 0.13-0.20 x the time.
// A block never changes once packed (a rewrite packs a new one), so a copy
// of the row shares it and costs one counter step: that is how a text export
// keeps the rows as they stood when it was asked for without copying their
// texts (`list_records_bench --only text`: "rows taken alone").
class PackedRow {
 public:
  PackedRow() = default;
  // `count` cells; cells past the given ones are empty.
  PackedRow(const std::string_view* cells, size_t given, size_t count);
  PackedRow(const std::vector<std::string>& cells, size_t count);
  PackedRow(const PackedRow& other) noexcept : block_(other.block_) { Hold(); }
  PackedRow(PackedRow&& other) noexcept : block_(other.block_) { other.block_ = nullptr; }
  PackedRow& operator=(const PackedRow& other) noexcept {
    PackedRow copy(other);
    std::swap(block_, copy.block_);
    return *this;
  }
  PackedRow& operator=(PackedRow&& other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~PackedRow() { Release(); }

  size_t size() const { return block_ ? Count() : 0; }
  std::string_view operator[](size_t column) const {
    const uint32_t begin = column == 0 ? 0 : End(column - 1);
    return std::string_view(Texts() + begin, End(column) - begin);
  }
  // The bytes of all texts together.
  size_t TextBytes() const { return block_ ? End(Count() - 1) : 0; }
  std::vector<std::string> Cells() const;

  class Iterator {
   public:
    Iterator(const PackedRow* row, size_t column) : row_(row), column_(column) {}
    std::string_view operator*() const { return (*row_)[column_]; }
    Iterator& operator++() {
      ++column_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return column_ != other.column_; }

   private:
    const PackedRow* row_;
    size_t column_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  // The block starts with its head; then the end of each cell's text
  // (uint32_t each) and the texts. Rows of no cells have no block.
  struct Head {
    std::atomic<uint32_t> holders;
    uint32_t count;
  };
  const Head& HeadOf() const { return *reinterpret_cast<const Head*>(block_); }
  uint32_t Count() const { return HeadOf().count; }
  uint32_t End(size_t cell) const {
    uint32_t end;
    std::memcpy(&end, block_ + sizeof(Head) + sizeof end * cell, sizeof end);
    return end;
  }
  const char* Texts() const { return block_ + sizeof(Head) + sizeof(uint32_t) * Count(); }
  void Hold() {
    if (block_) reinterpret_cast<Head*>(block_)->holders.fetch_add(1, std::memory_order_relaxed);
  }
  void Release();

  char* block_ = nullptr;
};

// Where each row id stands in the list: an open-addressing table of (id,
// place) pairs. Ids are handed out in rising order, so neighbouring rows fill
// neighbouring slots and a rebuild after a big deletion is one sweep with no
// allocation per row. `list_records_bench --only machinery`, building it and
// finding every id against std::unordered_map: 0.4-1.0 x the time.
class RowIdIndex {
 public:
  static constexpr size_t kMissing = SIZE_MAX;
  void Rebuild(const std::vector<std::uint64_t>& ids);  // ids are distinct and never 0
  void Add(std::uint64_t id, size_t place);
  size_t Find(std::uint64_t id) const;
  void Clear();

 private:
  void Grow(size_t atLeast);
  size_t Slot(std::uint64_t id) const { return static_cast<size_t>(id) & mask_; }

  std::vector<std::uint64_t> keys_;  // 0: a free slot
  std::vector<std::uint32_t> places_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

class TextTable {
 public:
  using RowId = std::uint64_t;
  using Row = std::vector<std::string>;
  // A stored row as a visitor sees it: size() cells, each a string_view.
  using RowView = PackedRow;
  static constexpr RowId kNoRow = 0;

  explicit TextTable(std::vector<std::string> columnTitles = {});
  TextTable(const TextTable&) = delete;
  TextTable& operator=(const TextTable&) = delete;

  std::vector<std::string> ColumnTitles() const;
  std::string ColumnTitle(size_t column) const;  // empty past the last column
  void SetColumnTitles(std::vector<std::string> titles);

  size_t RowCount() const;
  // Cells are padded with empty texts or cut to the column count.
  RowId AppendRow(Row cells);
  std::vector<RowId> AppendRows(std::vector<Row> rows);
  RowId InsertRow(size_t index, Row cells);  // index past the end appends
  void Clear();
  void ReplaceAll(std::vector<Row> rows);  // new ids for every row
  void ReplaceAll(std::vector<PackedRow> rows);
  size_t RemoveRows(const std::vector<RowId>& ids);
  bool RemoveRowAt(size_t index);

  RowId IdAt(size_t index) const;  // kNoRow when out of range
  std::optional<size_t> IndexOf(RowId id) const;

  // Out-of-range reads give empty texts; out-of-range writes return false.
  std::string Cell(size_t row, size_t column) const;
  std::string CellById(RowId id, size_t column) const;
  Row RowAt(size_t row) const;
  std::vector<Row> Rows() const;
  // The rows as they stand, taken in one step: the copies share the rows'
  // blocks (see PackedRow), so later changes to the list do not reach them.
  std::vector<PackedRow> RowSnapshot() const;
  // Calls `visit` for every row in order without copying the rows. The table
  // is locked for a step of kVisitStep rows at a time, so writers and views
  // wait at most one step; a row added or removed between two steps may be
  // missed or seen twice, so callers that need one consistent pass keep the
  // list's structure still meanwhile. The visitor must not call into the table.
  void VisitRows(const std::function<void(RowId id, const RowView& row)>& visit) const;
  static constexpr size_t kVisitStep = 2048;
  bool SetCell(RowId id, size_t column, std::string value);
  bool SetCellAt(size_t row, size_t column, std::string value);
  // Several cells of one row in one step (one notification).
  bool SetCells(RowId id, const std::vector<std::pair<size_t, std::string>>& cells);

  // Called after every change, on the thread that made it, outside the lock.
  // A view uses it to schedule a refresh; it must not call back into the table
  // synchronously from another thread's lock.
  void SetChangeCallback(std::function<void()> callback);
  TableChanges TakeChanges();

 private:
  PackedRow PackLocked(const Row& cells) const;
  void NormaliseLocked(PackedRow& row) const;
  // Packs the row again with `cells` (column, text) in place of its own.
  void RewriteLocked(PackedRow& row, const std::vector<std::pair<size_t, std::string>>& cells) const;
  void ReindexLocked();
  void MarkRowLocked(size_t index);
  void Notify();

  mutable std::mutex mutex_;
  std::vector<std::string> titles_;
  std::vector<PackedRow> rows_;
  std::vector<RowId> ids_;
  RowIdIndex index_;
  RowId nextId_ = 1;
  TableChanges changes_;
  std::function<void()> callback_;
};

}  // namespace zentrova
