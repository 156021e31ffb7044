#include "app/kit/spoken_row.h"

#include "app/kit/icu_dates.h"

namespace vesh::kit {

SpeechBadge speechBadge(QStringView kind, const ThemePalette &palette, bool played)
{
    const Theme *theme = Theme::instance();
    if (!played)
        return {QStringLiteral("speaker.slash.fill"), theme->orange};
    if (kind == u"Approval")
        return {QStringLiteral("hand.raised.fill"), theme->orange};
    if (kind == u"StopFailure")
        return {QStringLiteral("exclamationmark"), theme->red};
    return {QStringLiteral("checkmark"), palette.green};
}

QString spokenMetaLine(const QString &sessionName, const QDateTime &at, const QLocale &locale)
{
    // Hours and minutes as the locale writes them; Qt's short format of the
    // C locale would add seconds.
    const QString time = formatInstant(at.toMSecsSinceEpoch(), "jm", locale.name());
    //: session name · time
    return QObject::tr("%1 · %2").arg(sessionName, time);
}

} // namespace vesh::kit
