// A list of GBK text rows shared between worker threads and a view.
// Every list of the program (results, subscriptions, companies, numbers) is one
// of these: workers, filters and exports read and write the table; a view only
// shows it. Rows carry stable ids so a worker's row stays its row when others
// are deleted. All members are thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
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

class TextTable {
 public:
  using RowId = std::uint64_t;
  using Row = std::vector<std::string>;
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
  size_t RemoveRows(const std::vector<RowId>& ids);
  bool RemoveRowAt(size_t index);

  RowId IdAt(size_t index) const;  // kNoRow when out of range
  std::optional<size_t> IndexOf(RowId id) const;

  // Out-of-range reads give empty texts; out-of-range writes return false.
  std::string Cell(size_t row, size_t column) const;
  std::string CellById(RowId id, size_t column) const;
  Row RowAt(size_t row) const;
  std::vector<Row> Rows() const;
  // Calls `visit` for every row in order without copying the rows. The table
  // is locked for a step of kVisitStep rows at a time, so writers and views
  // wait at most one step; a row added or removed between two steps may be
  // missed or seen twice, so callers that need one consistent pass keep the
  // list's structure still meanwhile. The visitor must not call into the table.
  void VisitRows(const std::function<void(RowId id, const Row& row)>& visit) const;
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
  void NormaliseLocked(Row& cells) const;
  void ReindexLocked();
  void MarkRowLocked(size_t index);
  void Notify();

  mutable std::mutex mutex_;
  std::vector<std::string> titles_;
  std::vector<Row> rows_;
  std::vector<RowId> ids_;
  std::unordered_map<RowId, size_t> index_;
  RowId nextId_ = 1;
  TableChanges changes_;
  std::function<void()> callback_;
};

}  // namespace zentrova
