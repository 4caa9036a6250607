#include "foundation/text_table.h"

#include <algorithm>

namespace zentrova {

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

void TextTable::NormaliseLocked(Row& cells) const { cells.resize(titles_.size()); }

void TextTable::ReindexLocked() {
  index_.clear();
  index_.reserve(ids_.size());
  for (size_t i = 0; i < ids_.size(); ++i) index_.emplace(ids_[i], i);
}

void TextTable::MarkRowLocked(size_t index) {
  changes_.firstRow = std::min(changes_.firstRow, index);
  changes_.lastRow = std::max(changes_.lastRow, index);
}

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
    for (auto& cells : rows) {
      NormaliseLocked(cells);
      RowId id = nextId_++;
      rows_.push_back(std::move(cells));
      ids_.push_back(id);
      index_.emplace(id, rows_.size() - 1);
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
    NormaliseLocked(cells);
    index = std::min(index, rows_.size());
    id = nextId_++;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(index), std::move(cells));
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
    index_.clear();
    changes_.structure = true;
  }
  Notify();
}

void TextTable::ReplaceAll(std::vector<Row> rows) {
  {
    std::lock_guard lock(mutex_);
    rows_.swap(rows);  // the old rows are freed after the lock is released
    ids_.clear();
    ids_.reserve(rows_.size());
    for (auto& cells : rows_) {
      NormaliseLocked(cells);
      ids_.push_back(nextId_++);
    }
    ReindexLocked();
    changes_.structure = true;
  }
  Notify();
}

size_t TextTable::RemoveRows(const std::vector<RowId>& ids) {
  size_t removed = 0;
  std::vector<Row> gone;  // freed after the lock is released: readers need not wait for it
  {
    std::lock_guard lock(mutex_);
    // One mark per row, found through the id index: no allocation per id.
    std::vector<bool> doomed(rows_.size(), false);
    for (RowId id : ids) {
      auto it = index_.find(id);
      if (it != index_.end()) doomed[it->second] = true;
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
    if (removed) {
      ReindexLocked();
      changes_.structure = true;
    }
  }
  if (removed) Notify();
  return removed;
}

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
  auto it = index_.find(id);
  if (it == index_.end()) return std::nullopt;
  return it->second;
}

std::string TextTable::Cell(size_t row, size_t column) const {
  std::lock_guard lock(mutex_);
  if (row >= rows_.size() || column >= rows_[row].size()) return {};
  return rows_[row][column];
}

std::string TextTable::CellById(RowId id, size_t column) const {
  std::lock_guard lock(mutex_);
  auto it = index_.find(id);
  if (it == index_.end() || column >= rows_[it->second].size()) return {};
  return rows_[it->second][column];
}

TextTable::Row TextTable::RowAt(size_t row) const {
  std::lock_guard lock(mutex_);
  return row < rows_.size() ? rows_[row] : Row();
}

std::vector<TextTable::Row> TextTable::Rows() const {
  std::lock_guard lock(mutex_);
  return rows_;
}

void TextTable::VisitRows(const std::function<void(RowId id, const Row& row)>& visit) const {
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

bool TextTable::SetCellAt(size_t row, size_t column, std::string value) {
  {
    std::lock_guard lock(mutex_);
    if (row >= rows_.size() || column >= rows_[row].size()) return false;
    rows_[row][column] = std::move(value);
    MarkRowLocked(row);
  }
  Notify();
  return true;
}

bool TextTable::SetCells(RowId id, const std::vector<std::pair<size_t, std::string>>& cells) {
  {
    std::lock_guard lock(mutex_);
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    Row& row = rows_[it->second];
    for (const auto& [column, value] : cells) {
      if (column >= row.size()) return false;
    }
    for (const auto& [column, value] : cells) row[column] = value;
    MarkRowLocked(it->second);
  }
  Notify();
  return true;
}

void TextTable::SetChangeCallback(std::function<void()> callback) {
  std::lock_guard lock(mutex_);
  callback_ = std::move(callback);
}

TableChanges TextTable::TakeChanges() {
  std::lock_guard lock(mutex_);
  TableChanges taken = changes_;
  changes_ = TableChanges();
  return taken;
}

void TextTable::Notify() {
  std::function<void()> callback;
  {
    std::lock_guard lock(mutex_);
    callback = callback_;
  }
  if (callback) callback();
}

}  // namespace zentrova
