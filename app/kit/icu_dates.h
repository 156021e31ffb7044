// Dates in the user's locale through ICU skeletons, so field order and
// punctuation follow the locale.
#pragma once

#include <QDate>
#include <QString>

#include <cstdint>

namespace vesh::kit {

// The ICU locale id of the application's locale (QLocale()).
QString currentLocaleId();

// An instant (ms since the epoch) in the process's time zone.
QString formatInstant(std::int64_t ms, const char *skeleton, const QString &locale);
// A calendar day, independent of the time zone.
QString formatDay(QDate day, const char *skeleton, const QString &locale);
// Two different days as the locale writes a range ("Mar 3 – 9"), with a plain
// " – " between the parts.
QString formatDayInterval(QDate from, QDate to, const char *skeleton, const QString &locale);

} // namespace vesh::kit
