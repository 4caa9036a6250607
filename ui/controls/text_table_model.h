// A Qt model over a TextTable that workers write from any thread.
// The model announces rows only on the UI thread: table changes mark it dirty
// and it refreshes at most about 30 times a second (structure change -> reset,
// cell changes -> one dataChanged range), so thousands of cell writes never
// flood the event queue. Between refreshes it keeps the row count it last
// announced; a row read past the table's end shows empty texts.
#pragma once

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QTimer>
#include <memory>
#include <vector>

#include "foundation/text_table.h"
#include "ui/controls/ui_poster.h"

namespace zentrova {

class TextTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Takes the table's change callback for itself (one model per table).
  explicit TextTableModel(std::shared_ptr<TextTable> table, QObject* parent = nullptr);
  ~TextTableModel() override;

  static constexpr int kRefreshIntervalMs = 33;

  TextTable& Table() const { return *table_; }
  const std::shared_ptr<TextTable>& SharedTable() const { return table_; }

  // Applies pending table changes now (UI thread), e.g. right after a command
  // changed the table and before it reads the selection again.
  void RefreshNow();
  // The id of the row the view shows at `row`, kNoRow past the end.
  TextTable::RowId AnnouncedId(int row) const;
  // Where the view shows the row with this id after the last refresh, -1 when not shown.
  int AnnouncedIndex(TextTable::RowId id) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  void ScheduleRefresh();
  void Refresh();
  // Titles and row ids as the table holds them now.
  void ReadStructure();

  std::shared_ptr<TextTable> table_;
  std::unique_ptr<UiPoster> poster_;  // reset first in the destructor
  CoalescedPost refreshRequest_;
  QTimer refreshTimer_;
  QElapsedTimer sinceRefresh_;
  // The rows and columns last announced: one title per column, one id per row.
  int Rows() const { return static_cast<int>(ids_.size()); }
  int Columns() const { return static_cast<int>(titles_.size()); }

  std::vector<QString> titles_;
  std::vector<TextTable::RowId> ids_;
};

}  // namespace zentrova
