// How much of a request's subject a permission card leaves out, and the text
// of the "Always allow" tooltip, made when it is about to show.
#pragma once

#include "app/model/preferences.h"

#include <QFont>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::notch {

// A collapsed card shows three lines of a subject; this many characters fill
// them many times over, and laying out no more keeps a huge subject cheap.
inline constexpr qsizetype kCollapsedChars = 2048;

// The start of `text` a collapsed card lays out: all of it when short.
QString collapsedPart(const QString& text);

// What stays out when `text` is laid out in `lines` lines of `width` pixels
// in `font`, wrapped as a Text item wraps (only `collapsedPart` of it is laid
// out, as the card does): "" when nothing, "+4 more lines"
// when what stays out spans line breaks, else "+N characters".
QString cutNote(const QString& text, const QFont& font, qreal width, int lines);

// `cutNote` of a text known by its start, `preview`, and by the line breaks
// and characters of the rest.
QString cutNote(const QString& preview, int tailBreaks, int tailChars, const QFont& font, qreal width, int lines);

// Where the first `lines` lines of `text` end (UTF-16 units).
qsizetype laidOutEnd(const QString& text, const QFont& font, qreal width, int lines);

// What is left out after `end` of `text`, in the words of `cutNote`.
QString restNote(QStringView rest);

// "Allow <tool> <pattern> from now on", or what happens when no rule fits. A
// long pattern (a shell rule is the whole command) is shown as the card
// shows its subject, and no more than the card shows collapsed.
QString alwaysAllowTip(const std::optional<app::AllowRuleItem>& rule);

class CardText : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  Q_INVOKABLE static QString cutNote(const QString& text, const QFont& font, qreal width, int lines) {
    return notch::cutNote(text, font, width, lines);
  }
  // The same for a text of which only `preview` is at hand, followed by
  // `tailBreaks` line breaks within `tailChars` more characters.
  Q_INVOKABLE static QString previewCutNote(const QString& preview, int tailBreaks, int tailChars, const QFont& font,
                                            qreal width, int lines) {
    return notch::cutNote(preview, tailBreaks, tailChars, font, width, lines);
  }
};

}  // namespace vesh::notch
