// Laying out a window's controls by the design's names and pixel places.
#pragma once

#include <QPushButton>
#include <QString>

#include "ui/controls/edit_box.h"
#include "ui/controls/gbk_text.h"
#include "ui/controls/transparent_label.h"

namespace zentrova {

// Gives `widget` its layout name (a UTF-8 literal) as objectName and its place
// in its parent; returns it.
template <class W>
W* Place(W* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromUtf8(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A push button with its caption (a UTF-8 literal), placed as above.
inline QPushButton* Button(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                           int height) {
  return Place(new QPushButton(QString::fromUtf8(text), parent), name, left, top, width, height);
}

// A label with its text (a UTF-8 literal, CR LF between lines), placed as above.
inline TransparentLabel* Label(QWidget* parent, const char* name, const char* text, int left, int top, int width,
                               int height) {
  auto* label = Place(new TransparentLabel(parent), name, left, top, width, height);
  label->SetText(Gbk(text));
  return label;
}

// A hidden edit box: a value the window keeps under a layout name.
inline EditBox* HiddenBox(QWidget* parent, const char* name) {
  auto* box = new EditBox(parent);
  box->setObjectName(QString::fromUtf8(name));
  box->hide();
  return box;
}

}  // namespace zentrova
