// An operation panel that lies over a window's list and folds away: the hover
// timer passes the widget under the mouse pointer; over the fold button "<"
// the panel hides and the unfold button ">" shows, over ">" the panel comes back.
#pragma once

#include <QWidget>

namespace zentrova {

inline void FoldPanelUnderPointer(const QWidget* under, QWidget* panel, QWidget* foldButton, QWidget* unfoldButton) {
  if (!under) return;
  if (under == foldButton) {
    panel->hide();
    unfoldButton->show();
  } else if (under == unfoldButton) {
    panel->show();
    unfoldButton->hide();
  }
}

}  // namespace zentrova
