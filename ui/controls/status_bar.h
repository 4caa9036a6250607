// A status bar of numbered parts (from 0) with fixed widths, along the bottom
// edge of its window. A part of width 0 is not shown but keeps its text.
#pragma once

#include <QFrame>
#include <string>
#include <string_view>
#include <vector>

class QLabel;

namespace zentrova {

class PartStatusBar : public QFrame {
  Q_OBJECT
 public:
  PartStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

  int PartCount() const { return static_cast<int>(parts_.size()); }
  int PartWidth(int part) const;
  std::string PartText(int part) const;  // GBK; empty for a part that does not exist
  void SetPartText(int part, std::string_view gbk);
  // Keeps the bar along the bottom edge of its parent; call from the parent's resize.
  void Dock();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::vector<QLabel*> parts_;
  std::vector<int> widths_;
};

}  // namespace zentrova
