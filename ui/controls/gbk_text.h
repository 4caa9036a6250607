// The one bridge between the program's GBK texts and Qt strings.
// Widgets show LF line ends; the program's texts keep CR LF. A program text
// ends at its first zero byte, so nothing after it reaches a widget.
#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace zentrova {

// GBK bytes (up to the first zero byte) -> QString, CR LF -> LF.
QString FromGbk(std::string_view gbk);
// QString -> GBK bytes, LF -> CR LF (a CR LF already there stays one CR LF).
std::string ToGbk(const QString& text);
// A UTF-8 literal of the source code as the program's GBK text.
std::string Gbk(std::string_view utf8);

}  // namespace zentrova
