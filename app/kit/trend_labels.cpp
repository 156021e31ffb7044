#include "app/kit/trend_labels.h"

#include <QLocale>

#include <cmath>

namespace vesh::kit {

// Stand-ins until the shared formatters land.
QString usdWholeLabel(double value)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(std::round(value), 'f', 0).prepend(u'$');
}

QString monthDayLabel(QDate day)
{
    return QLocale().toString(day, QStringLiteral("MMM d"));
}

} // namespace vesh::kit
