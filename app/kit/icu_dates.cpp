/*
 * Formats dates with ICU: a skeleton names the fields wanted, and a per-locale pattern generator
 * picks their order and punctuation. formatter() and formatDayInterval() each keep a thread_local
 * cache keyed by locale and skeleton, so a thread builds each formatter once and then reuses it.
 * Calendar days become noon UTC and are formatted in UTC, so the day shown does not shift with the
 * process's time zone. Instants get no zone set, so ICU's default zone applies.
 */
#include "app/kit/icu_dates.h"

#include <QLocale>
#include <QRegularExpression>

#include <map>
#include <memory>
#include <unicode/dtitvfmt.h>
#include <unicode/dtptngen.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

namespace vesh::kit {

namespace {

using Formatter = std::unique_ptr<icu::SimpleDateFormat>;

// Building a pattern generator costs about a millisecond: keep one formatter
// per locale, skeleton and zone.
icu::SimpleDateFormat *formatter(const QString &locale, const char *skeleton, bool utc) {
    // Each thread has its own cache, so no formatter is used by two threads; entries are never
    // removed.
    thread_local std::map<std::tuple<QString, std::string, bool>, Formatter> cache;
    auto key = std::make_tuple(locale, std::string(skeleton), utc);
    if (auto it = cache.find(key); it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale loc(locale.toUtf8().constData());
    std::unique_ptr<icu::DateTimePatternGenerator> gen(
        icu::DateTimePatternGenerator::createInstance(loc, status));
    // Any ICU failure returns null without caching, so the next call tries again.
    if (U_FAILURE(status)) return nullptr;
    const icu::UnicodeString pattern =
        gen->getBestPattern(icu::UnicodeString::fromUTF8(skeleton), status);
    if (U_FAILURE(status)) return nullptr;
    auto fmt = std::make_unique<icu::SimpleDateFormat>(pattern, loc, status);
    if (U_FAILURE(status)) return nullptr;
    // adoptTimeZone takes ownership of the newly created zone.
    if (utc) fmt->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
    // The cache owns the formatter; the returned pointer stays valid for the thread's life because
    // std::map entries don't move and none is erased.
    return cache.emplace(key, std::move(fmt)).first->second.get();
}

QString formatUdate(UDate when, const char *skeleton, const QString &locale, bool utc) {
    icu::SimpleDateFormat *fmt = formatter(locale, skeleton, utc);
    if (!fmt) return {};
    icu::UnicodeString out;
    fmt->format(when, out);
    // UnicodeString holds UTF-16, the same code units as QChar, so the buffer is copied as is.
    return QString(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
}

UDate noonUtc(QDate day) { return UDate(QDateTime(day, QTime(12, 0), Qt::UTC).toMSecsSinceEpoch()); }

} // namespace

QString formatDayInterval(QDate from, QDate to, const char *skeleton, const QString &locale) {
    thread_local std::map<std::pair<QString, std::string>, std::unique_ptr<icu::DateIntervalFormat>> cache;
    auto key = std::make_pair(locale, std::string(skeleton));
    auto it = cache.find(key);
    // A failed creation caches nothing and returns an empty string; the next call tries again.
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::DateIntervalFormat> fmt(icu::DateIntervalFormat::createInstance(
            icu::UnicodeString::fromUTF8(skeleton), icu::Locale(locale.toUtf8().constData()), status));
        if (U_FAILURE(status)) return {};
        // Both ends are noon UTC, so formatting in UTC keeps each on its calendar day.
        fmt->adoptTimeZone(icu::TimeZone::createTimeZone("UTC"));
        it = cache.emplace(key, std::move(fmt)).first;
    }
    UErrorCode status = U_ZERO_ERROR;
    icu::FieldPosition pos(icu::FieldPosition::DONT_CARE);
    icu::DateInterval interval(noonUtc(from), noonUtc(to));
    icu::UnicodeString out;
    it->second->format(&interval, out, pos, status);
    if (U_FAILURE(status)) return {};
    QString text(reinterpret_cast<const QChar *>(out.getBuffer()), out.length());
    // Locales put thin or narrow spaces around the dash; ranges here use plain ones.
    static const QRegularExpression dash(QStringLiteral("[\\x{2009}\\x{202F}\\x{00A0} ]*\\x{2013}[\\x{2009}\\x{202F}\\x{00A0} ]*"));
    // Any run of thin, narrow no-break, no-break or plain spaces on either side of an en dash
    // becomes one plain space. A dash written with no spaces gains them.
    text.replace(dash, QStringLiteral(" – "));
    return text;
}

// QLocale::name gives ids in the language_TERRITORY form, which ICU accepts as a locale id.
QString currentLocaleId() { return QLocale().name(); }

QString formatInstant(std::int64_t ms, const char *skeleton, const QString &locale) {
    return formatUdate(UDate(ms), skeleton, locale, false);
}

QString formatDay(QDate day, const char *skeleton, const QString &locale) {
    // An invalid day formats as empty and never reaches ICU.
    if (!day.isValid()) return {};
    // Noon UTC of that day, formatted in UTC: the calendar day itself.
    return formatUdate(noonUtc(day), skeleton, locale, true);
}

} // namespace vesh::kit
