/*
 * Makes outside text inert for display. hidden classifies a code point by Unicode category plus a
 * fixed set of invisible ones, and marker spells a code point as ⟨U+XXXX⟩. shown walks the text
 * once, decoding surrogate pairs, folding CRLF and replacing hidden characters and base-less
 * combining marks with markers. line builds on shown and also marks line feeds and tabs; size
 * formats a unit count.
 */
#include "app/model/outside_text.h"

#include <QChar>

namespace vesh::app::outside {
namespace {

// Default-ignorable characters outside the control, format and separator
// categories: they draw nothing. Variation selectors are left alone; they
// belong to the character before them.
bool invisible(char32_t c) {
  return c == 0x034F || c == 0x115F || c == 0x1160 || c == 0x17B4 || c == 0x17B5 || (c >= 0x180B && c <= 0x180F) ||
         c == 0x3164 || c == 0xFFA0 || (c >= 0xFFF0 && c <= 0xFFF8) || (c >= 0xE0000 && c <= 0xE00FF) ||
         (c >= 0xE01F0 && c <= 0xE0FFF);
}

bool combining(char32_t c) {
  switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing: return true;
    default: return false;
  }
}

}  // namespace

bool hidden(char32_t c) {
  // Line feed and tab are Other_Control but stay visible here; line marks them afterwards.
  if (c == u'\n' || c == u'\t') return false;
  switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    // shown passes an unpaired surrogate half on its own, so it becomes a marker.
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph: return true;
    default: return invisible(c);
  }
}

QString marker(char32_t c) {
  return QStringLiteral("⟨U+") + QString::number(static_cast<uint>(c), 16).toUpper().rightJustified(4, u'0') +
         QStringLiteral("⟩");
}

QString shown(QStringView text, qsizetype limit) {
  const bool cut = text.size() > limit;
  if (cut) {
    // Never split a surrogate pair.
    if (limit > 0 && QChar::isHighSurrogate(text[limit - 1].unicode())) --limit;
    text = text.first(limit);
  }
  QString out;
  out.reserve(text.size() + (cut ? 1 : 0));
  bool base = false;  // the last thing written can carry a combining mark
  for (qsizetype i = 0; i < text.size();) {
    const char16_t u = text[i].unicode();
    char32_t c = u;
    qsizetype n = 1;
    if (QChar::isHighSurrogate(u) && i + 1 < text.size() && QChar::isLowSurrogate(text[i + 1].unicode())) {
      c = QChar::surrogateToUcs4(u, text[i + 1].unicode());
      n = 2;
    }
    // A lone carriage return is Other_Control and becomes a marker; only one followed by a line
    // feed is dropped.
    if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      i += 1;  // the line feed is written next
      continue;
    }
    if (hidden(c) || (combining(c) && !base)) {
      out += marker(c);
      base = false;
    } else {
      out += text.sliced(i, n);
      // A combining mark right after a line feed or tab has no base and is marked.
      base = c != u'\n' && c != u'\t';
    }
    i += n;
  }
  // The ellipsis is added after the walk, so it is never taken for a base or marked.
  if (cut) out += QChar(0x2026);
  return out;
}

QString line(QStringView text, qsizetype limit) {
  QString out = shown(text, limit);
  // Runs after shown, so the text is already cut to limit before the markers lengthen it.
  return out.replace(QLatin1Char('\t'), marker(U'\t')).replace(QLatin1Char('\n'), marker(U'\n'));
}

QString size(qsizetype units) {
  const double n = static_cast<double>(units);
  // For example, 1536 units give "1.5 KB" and 1048576 give "1.0 MB".
  if (units < 1024) return QStringLiteral("%1 B").arg(units);
  if (units < 1024 * 1024) return QStringLiteral("%1 KB").arg(n / 1024, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(n / (1024 * 1024), 0, 'f', 1);
}

}  // namespace vesh::app::outside
