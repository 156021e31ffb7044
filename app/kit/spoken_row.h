// The pieces of a spoken-update row that are rules rather than layout: the
// badge of each kind and the meta line under the text.
#pragma once

#include <QColor>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/kit/theme.h"

namespace vesh::kit {

struct SpeechBadge {
    Q_GADGET
    QML_VALUE_TYPE(speechBadge)
    Q_PROPERTY(QString symbol MEMBER symbol CONSTANT)
    Q_PROPERTY(QColor color MEMBER color CONSTANT)
public:
    QString symbol;
    QColor color;
};

// Badge of a speech kind by its name ("Approval", "Summary", "StopFailure");
// an unknown name gets the summary's badge. An update that could not be
// played shows that instead, in the colour of its "Not played" line.
SpeechBadge speechBadge(QStringView kind, const ThemePalette &palette, bool played = true);

// "<session name> · <time>", the time in the locale's short style.
QString spokenMetaLine(const QString &sessionName, const QDateTime &at, const QLocale &locale);

class SpokenRows : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE vesh::kit::SpeechBadge badge(const QString &kind, const vesh::kit::ThemePalette &palette,
                                             bool played) const
    {
        return speechBadge(kind, palette, played);
    }
    Q_INVOKABLE QString metaLine(const QString &sessionName, const QDateTime &at) const
    {
        return spokenMetaLine(sessionName, at, QLocale());
    }
    Q_INVOKABLE QString replayTip(bool playing) const
    {
        return playing ? QStringLiteral("Stop") : QStringLiteral("Replay (free)");
    }
    Q_INVOKABLE QString replaySymbol(bool playing) const
    {
        return playing ? QStringLiteral("pause.fill") : QStringLiteral("play.fill");
    }
};

} // namespace vesh::kit
