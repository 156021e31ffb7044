#include "app/kit/spoken_row.h"

namespace vesh::kit {

SpeechBadge speechBadge(QStringView kind, const ThemePalette &palette)
{
    const Theme *theme = Theme::instance();
    if (kind == u"Approval")
        return {QStringLiteral("hand.raised.fill"), theme->orange};
    if (kind == u"StopFailure")
        return {QStringLiteral("exclamationmark"), theme->red};
    return {QStringLiteral("checkmark"), palette.green};
}

QString spokenMetaLine(const QString &sessionName, const QDateTime &at, const QLocale &locale)
{
    //: session name · time
    return QObject::tr("%1 · %2").arg(sessionName,
                                      locale.toString(at.toLocalTime().time(), QLocale::ShortFormat));
}

} // namespace vesh::kit
