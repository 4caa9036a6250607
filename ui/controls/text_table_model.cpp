#include "ui/controls/text_table_model.h"

#include <algorithm>

#include "ui/controls/gbk_text.h"

namespace zentrova {

TextTableModel::TextTableModel(std::shared_ptr<TextTable> table, QObject* parent)
    : QAbstractTableModel(parent),
      table_(std::move(table)),
      poster_(std::make_unique<UiPoster>()),
      refreshRequest_(poster_->GetHandle(), [this] { ScheduleRefresh(); }) {
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, &TextTableModel::Refresh);
  // Any thread: the request runs on the UI thread while this model lives.
  table_->SetChangeCallback([request = refreshRequest_] { request.Request(); });
  table_->TakeChanges();
  ReadStructure();
}

void TextTableModel::ReadStructure() {
  titles_.clear();
  for (auto& title : table_->ColumnTitles()) titles_.push_back(FromGbk(title));
  // Ids are read one by one; a worker may delete rows meanwhile, which only
  // marks the structure dirty again for the next refresh.
  ids_.clear();
  size_t count = table_->RowCount();
  ids_.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    TextTable::RowId id = table_->IdAt(i);
    if (id == TextTable::kNoRow) break;
    ids_.push_back(id);
  }
}

TextTableModel::~TextTableModel() {
  table_->SetChangeCallback(nullptr);
  poster_.reset();  // a refresh still on its way is dropped
}

void TextTableModel::ScheduleRefresh() {
  if (refreshTimer_.isActive()) return;
  qint64 since = sinceRefresh_.isValid() ? sinceRefresh_.elapsed() : kRefreshIntervalMs;
  refreshTimer_.start(static_cast<int>(std::max<qint64>(0, kRefreshIntervalMs - since)));
}

void TextTableModel::RefreshNow() {
  refreshTimer_.stop();
  Refresh();
}

void TextTableModel::Refresh() {
  refreshRequest_.Taken();
  sinceRefresh_.start();
  TableChanges changes = table_->TakeChanges();
  if (changes.structure) {
    beginResetModel();
    ReadStructure();
    endResetModel();
    return;
  }
  if (changes.firstRow <= changes.lastRow && Rows() > 0 && Columns() > 0) {
    int first = static_cast<int>(std::min<size_t>(changes.firstRow, Rows() - 1));
    int last = static_cast<int>(std::min<size_t>(changes.lastRow, Rows() - 1));
    emit dataChanged(index(first, 0), index(last, Columns() - 1), {Qt::DisplayRole});
  }
}

TextTable::RowId TextTableModel::AnnouncedId(int row) const {
  return row >= 0 && row < Rows() ? ids_[static_cast<size_t>(row)] : TextTable::kNoRow;
}

int TextTableModel::AnnouncedIndex(TextTable::RowId id) const {
  auto it = std::find(ids_.begin(), ids_.end(), id);
  return it == ids_.end() ? -1 : static_cast<int>(it - ids_.begin());
}

int TextTableModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Rows(); }

int TextTableModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns(); }

QVariant TextTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || role != Qt::DisplayRole || index.row() >= Rows()) return {};
  // Read by the id the view announced: a row removed since the last refresh
  // reads as empty until the refresh that drops it, never as its neighbour.
  return FromGbk(table_->CellById(ids_[static_cast<size_t>(index.row())], static_cast<size_t>(index.column())));
}

QVariant TextTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  if (section < 0 || section >= Columns()) return {};
  return titles_[static_cast<size_t>(section)];
}

}  // namespace zentrova
