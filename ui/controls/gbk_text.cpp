/*
 * Converts between the program's GBK bytes and QString through the foundation's UTF-16 converters,
 * turning CR LF into LF toward widgets and back again.
 */
#include "ui/controls/gbk_text.h"

#include "foundation/gbk.h"

namespace zentrova {

QString FromGbk(std::string_view gbk) {
  if (auto zero = gbk.find('\0'); zero != std::string_view::npos) gbk = gbk.substr(0, zero);
  std::u16string wide = GbkToUtf16(gbk);
  QString text = QString::fromStdU16String(wide);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return text;
}

std::string ToGbk(const QString& text) {
  QString crlf = text;
  // Folding CR LF to LF first keeps an existing CR LF from becoming CR CR LF in the next step.
  crlf.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  crlf.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
  return Utf16ToGbk(crlf.toStdU16String());
}

std::string Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace zentrova
