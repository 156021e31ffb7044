/*
 * Measures how much of a card's text fits in a number of lines and words the rest as a note such
 * as "+3 more lines" or "+12 characters". laidOutEnd lays text out with QTextLayout as a Text item
 * would. cutNote measures the collapsed part and notes everything after that end. Its preview form
 * adds breaks and characters of a tail outside the preview. alwaysAllowTip builds the always-allow
 * action's tooltip.
 */
#include "app/notch/card_text.h"

#include "app/model/outside_text.h"

#include <QTextLayout>
#include <QTextOption>

namespace vesh::notch {
namespace {

// The tooltip's share of a pattern: the lines and characters of a collapsed card.
constexpr int kTipLines = 3;
constexpr qsizetype kTipChars = 120;

}  // namespace

qsizetype laidOutEnd(const QString& text, const QFont& font, qreal width, int lines) {
  if (lines <= 0) return 0;
  // A Text item hands its layout line feeds as line separators.
  QString broken = text;
  broken.replace(QLatin1Char('\n'), QChar::LineSeparator);
  QTextLayout layout(broken, font);
  QTextOption option;
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  qsizetype end = 0;
  for (int i = 0; i < lines; ++i) {
    QTextLine line = layout.createLine();
    if (!line.isValid()) break;
    line.setLineWidth(width);
    end = line.textStart() + line.textLength();
    // The break that ends a line belongs to it, whether or not the layout
    // counts it in.
    const bool withBreak = line.textLength() > 0 && broken[end - 1] == QChar::LineSeparator;
    // A line ending just before a separator steps past it, so the rest does not start with an
    // empty line: "ab\ncd" with one line ends at 3.
    if (!withBreak && end < broken.size() && broken[end] == QChar::LineSeparator) ++end;
  }
  layout.endLayout();
  return end;
}

QString restNote(QStringView rest) {
  if (rest.isEmpty()) return {};
  // N breaks mean N+1 lines, so "x\ny" gives "+2 more lines".
  if (const qsizetype breaks = rest.count(u'\n'); breaks > 0)
    return QStringLiteral("+%1 more lines").arg(breaks + 1);
  qsizetype chars = 0;
  // Counted as code points: low surrogates are skipped, so an emoji counts once.
  for (const QChar c : rest)
    if (!c.isLowSurrogate()) ++chars;
  return chars == 1 ? QStringLiteral("+1 character") : QStringLiteral("+%1 characters").arg(chars);
}

QString collapsedPart(const QString& text) {
  if (text.size() <= kCollapsedChars) return text;
  qsizetype end = kCollapsedChars;
  // Never split a surrogate pair.
  if (QChar::isHighSurrogate(text[end - 1].unicode())) --end;
  return text.first(end);
}

QString cutNote(const QString& text, const QFont& font, qreal width, int lines) {
  if (text.isEmpty() || width <= 0) return {};
  // Only the collapsed part is laid out, but the note counts everything after the end in the full
  // text, including what collapsing dropped.
  const qsizetype end = laidOutEnd(collapsedPart(text), font, width, lines);
  return restNote(QStringView(text).sliced(end));
}

QString cutNote(const QString& preview, int tailBreaks, int tailChars, const QFont& font, qreal width, int lines) {
  if ((preview.isEmpty() && tailChars == 0) || width <= 0) return {};
  const QStringView rest = QStringView(preview).sliced(laidOutEnd(preview, font, width, lines));
  if (tailChars == 0) return restNote(rest);
  // With any tail, the rest's breaks and the tail's breaks add up, and the rest's characters join
  // tailChars.
  if (const qsizetype breaks = rest.count(u'\n') + tailBreaks; breaks > 0)
    return QStringLiteral("+%1 more lines").arg(breaks + 1);
  qsizetype chars = tailChars;
  for (const QChar c : rest)
    if (!c.isLowSurrogate()) ++chars;
  return chars == 1 ? QStringLiteral("+1 character") : QStringLiteral("+%1 characters").arg(chars);
}

QString alwaysAllowTip(const std::optional<app::AllowRuleItem>& rule) {
  if (!rule) return QStringLiteral("Allows this request once: no rule fits just it, so nothing is saved");
  QString pattern = app::outside::shown(rule->pattern, kTipChars);
  qsizetype at = -1;
  for (int i = 0; i < kTipLines; ++i) {
    // Looks for the kTipLines-th line feed. When there is one, the pattern is cut there and ends
    // with an ellipsis, so at most three lines show.
    at = pattern.indexOf(QLatin1Char('\n'), at + 1);
    if (at < 0) break;
  }
  if (at >= 0) pattern = pattern.first(at) + QChar(0x2026);
  return QStringLiteral("Allow ") + app::outside::shown(rule->tool) + QLatin1Char(' ') + pattern +
         QStringLiteral(" from now on");
}

}  // namespace vesh::notch
