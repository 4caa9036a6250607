/*
 * Shows a TextTable through a TextTableModel as a read-only table view that selects whole rows.
 * Rows are addressed by their shown index and mapped to table row ids through the model's
 * AnnouncedId. Around each model reset it saves the selected ids and reselects the rows that still
 * carry them. The mouse handlers remember which button went down, so that Clicked and RightClicked
 * fire only on the matching release. A press on empty space clears the selection.
 */
#include "ui/controls/report_list.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <algorithm>
#include <unordered_set>

#include "ui/controls/gbk_text.h"

namespace zentrova {

ReportList::ReportList(std::shared_ptr<TextTable> table, QWidget* parent)
    : QTableView(parent), model_(new TextTableModel(std::move(table), this)) {
  setModel(model_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setShowGrid(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Every row has the same height, the font's line height plus 4 pixels: a 16-pixel line gives
  // 20-pixel rows.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // A minimum of 0 lets SetColumns give a column any small width without Qt widening it.
  horizontalHeader()->setMinimumSectionSize(0);
  horizontalHeader()->setStretchLastSection(false);
  // A reset (rows added or removed) would drop the selection; keep it by row id.
  connect(model_, &QAbstractItemModel::modelAboutToBeReset, this, [this] { keptSelection_ = SelectedIds(); });
  // Reselects every row whose announced id was selected before the reset, across all its columns;
  // rows whose ids are gone stay unselected, and an empty saved list leaves the view as it is.
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    std::unordered_set<TextTable::RowId> kept(keptSelection_.begin(), keptSelection_.end());
    keptSelection_.clear();
    if (kept.empty()) return;
    QItemSelection selection;
    int columns = model_->columnCount();
    for (int row = 0, rows = model_->rowCount(); row < rows; ++row) {
      if (kept.count(model_->AnnouncedId(row)))
        selection.select(model_->index(row, 0), model_->index(row, std::max(0, columns - 1)));
    }
    // ClearAndSelect replaces whatever selection the reset left with exactly the kept rows.
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  });
}

void ReportList::SetColumns(const std::vector<std::string>& titles, const std::vector<int>& widths) {
  Table().SetColumnTitles(titles);
  // The model refreshes before any column is hidden or sized, so its column count already covers
  // the new titles.
  model_->RefreshNow();
  for (int column = 0; column < static_cast<int>(titles.size()); ++column) {
    // A missing width counts as 0: titles {A, B, C} with widths {80} show A at 80 pixels and hide
    // B and C.
    int width = column < static_cast<int>(widths.size()) ? widths[static_cast<size_t>(column)] : 0;
    setColumnHidden(column, width <= 0);
    if (width > 0) setColumnWidth(column, width);
  }
}

int ReportList::ColumnWidth(int column) const {
  // A hidden column reports 0, matching the width of 0 that hides it in SetColumns.
  return isColumnHidden(column) ? 0 : columnWidth(column);
}

void ReportList::SetMultiSelect(bool multi) {
  setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
}

int ReportList::RowCount() const { return model_->rowCount(); }

std::vector<int> ReportList::SelectedRows() const {
  std::vector<int> rows;
  for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
  // Sorted and deduplicated, so the result is ascending with each row listed once, whatever order
  // the selection model reports.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

int ReportList::FirstSelectedRow() const {
  std::vector<int> rows = SelectedRows();
  // An empty selection gives -1, which CellText turns into empty texts.
  return rows.empty() ? -1 : rows.front();
}

std::vector<TextTable::RowId> ReportList::SelectedIds() const {
  std::vector<TextTable::RowId> ids;
  for (int row : SelectedRows()) ids.push_back(model_->AnnouncedId(row));
  return ids;
}

void ReportList::SelectRow(int row, bool addToSelection) {
  // An index outside the shown rows is ignored and leaves the selection unchanged.
  if (row < 0 || row >= RowCount()) return;
  auto flags = QItemSelectionModel::Rows |
               (addToSelection ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect);
  selectionModel()->select(model_->index(row, 0), flags);
  // NoUpdate moves the current index to the row without changing the selection just made, so
  // keyboard movement continues from that row.
  selectionModel()->setCurrentIndex(model_->index(row, 0), QItemSelectionModel::NoUpdate);
}

void ReportList::ClearRowSelection() { selectionModel()->clearSelection(); }

std::string ReportList::CellText(int row, int column) const {
  // Row -1 and any row past the end give an empty text; the column's upper bound is left to
  // CellById.
  if (row < 0 || column < 0 || row >= RowCount()) return {};
  return Table().CellById(model_->AnnouncedId(row), static_cast<size_t>(column));
}

TextTable::RowId ReportList::RowId(int row) const { return model_->AnnouncedId(row); }

void ReportList::mousePressEvent(QMouseEvent* event) {
  // Recorded before the base handles the press, so the release handler can match its button
  // against it.
  pressed_ = event->button();
  QTableView::mousePressEvent(event);
  // A click on empty space leaves no row selected, whatever the selection mode.
  if ((event->button() == Qt::LeftButton || event->button() == Qt::RightButton) &&
      !indexAt(event->position().toPoint()).isValid())
    ClearRowSelection();
}

void ReportList::mouseReleaseEvent(QMouseEvent* event) {
  // pressed_ is cleared before the base handler runs; a release of another button raises nothing,
  // so left down followed by right up emits no signal.
  Qt::MouseButton pressed = pressed_;
  pressed_ = Qt::NoButton;
  QTableView::mouseReleaseEvent(event);
  if (event->button() != pressed) return;
  if (pressed == Qt::LeftButton) emit Clicked();
  if (pressed == Qt::RightButton) emit RightClicked();
}

void ReportList::mouseDoubleClickEvent(QMouseEvent* event) {
  // Recording the button means that the release after a double click also emits Clicked, as after
  // any other press.
  pressed_ = event->button();
  QTableView::mouseDoubleClickEvent(event);
  if (event->button() == Qt::LeftButton) emit DoubleClicked();
}

}  // namespace zentrova
