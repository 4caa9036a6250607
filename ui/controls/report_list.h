// A report-style list view over a TextTable (rows and columns counted from 0).
// Promises the windows rely on: the first selected row is the lowest selected
// index (-1 when none, and its cells read as empty texts); Clicked fires on
// every left click in the list, also on empty space (which clears the
// selection); RightClicked and DoubleClicked likewise. The selection follows
// its rows by id when rows are added or removed.
#pragma once

#include <QTableView>
#include <memory>
#include <string>
#include <vector>

#include "foundation/text_table.h"
#include "ui/controls/text_table_model.h"

namespace zentrova {

class ReportList : public QTableView {
  Q_OBJECT
 public:
  explicit ReportList(std::shared_ptr<TextTable> table, QWidget* parent = nullptr);

  // Column titles (GBK) and widths in pixels; a width of 0 hides the column.
  void SetColumns(const std::vector<std::string>& titles, const std::vector<int>& widths);
  int ColumnWidth(int column) const;
  void SetMultiSelect(bool multi);

  TextTable& Table() const { return model_->Table(); }
  const std::shared_ptr<TextTable>& SharedTable() const { return model_->SharedTable(); }
  TextTableModel& Model() const { return *model_; }

  int RowCount() const;  // rows the list shows (after the last refresh)
  int FirstSelectedRow() const;
  std::vector<int> SelectedRows() const;  // ascending
  std::vector<TextTable::RowId> SelectedIds() const;
  void SelectRow(int row, bool addToSelection = false);
  void ClearRowSelection();
  // The text of a shown cell; empty for row -1 or any place outside the list.
  std::string CellText(int row, int column) const;
  TextTable::RowId RowId(int row) const;

 signals:
  void Clicked();
  void RightClicked();
  void DoubleClicked();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TextTableModel* model_;
  std::vector<TextTable::RowId> keptSelection_;
  Qt::MouseButton pressed_ = Qt::NoButton;
};

}  // namespace zentrova
