/*
 * Turns numbers, money, token counts, durations, ages, dates, model names, paths and the
 * computer's name into short display strings, with a QML face that takes doubles. Money and
 * grouped integers go through std::to_chars and a comma-grouping helper, so their output does not
 * depend on the locale. Dates go through formatInstant with the current locale id. The Format
 * methods clamp QML's doubles into the integer types the free functions take, then forward to
 * them.
 */
#include "app/kit/format.h"

#include "app/kit/icu_dates.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace vesh::kit::format {

namespace {

// A comma every three digits of a run of ASCII digits.
std::string grouped(std::string_view digits) {
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before each digit whose distance from the end is a multiple of three:
        // "1234567" gives "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

std::string fixedString(double value, int decimals) {
    // Enough for the longest double in fixed notation (309 digits) and 17 decimals.
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed,
                                   std::clamp(decimals, 0, 17));
    // When the conversion fails, the result is "0".
    if (ec != std::errc{}) return "0";
    return std::string(buf, end);
}

// "$1,234.56" from a double rounded half to even at the given digits.
QString money(double dollars, int decimals) {
    // NaN and infinities show as a dash.
    if (!std::isfinite(dollars)) return QStringLiteral("—");
    std::string s = fixedString(std::abs(dollars), decimals);
    // Catches values that round to zero, so -0.001 prints "$0.00" and not "-$0.00".
    const bool zero = s.find_first_not_of("0.") == std::string::npos;
    const auto point = s.find('.');
    std::string whole = s.substr(0, point);
    std::string out = dollars < 0 && !zero ? "-$" : "$";
    out += grouped(whole);
    if (point != std::string::npos) out += s.substr(point);
    return QString::fromStdString(out);
}

} // namespace

QString fixed(double value, int decimals) {
    return QString::fromStdString(fixedString(value, decimals));
}

QString usd(double dollars) { return money(dollars, 2); }
QString usdWhole(double dollars) { return money(dollars, 0); }

QString percent(double value, int decimals) { return fixed(value, decimals) + u'%'; }

QString tokens(std::uint64_t n) {
    if (n < 1000) return QString::number(n);
    // The band is chosen before rounding, so 999,999 gives "1000k".
    if (n < 1000000) return fixed(double(n) / 1e3, 0) + u'k';
    if (n < 1000000000) return fixed(double(n) / 1e6, 1) + u'M';
    return fixed(double(n) / 1e9, 1) + u'B';
}

QString number(std::int64_t value) {
    char buf[24];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    std::string_view s(buf, end - buf);
    const bool negative = !s.empty() && s.front() == '-';
    if (negative) s.remove_prefix(1);
    std::string out = negative ? "-" : "";
    out += grouped(s);
    return QString::fromStdString(out);
}

QString duration(std::uint64_t secs) {
    // Under an hour, whole minutes are shown: 119 seconds gives "1m".
    if (secs < 3600) return QString::number(secs / 60) + u'm';
    if (secs < 86400)
        return QStringLiteral("%1h %2m").arg(secs / 3600).arg((secs % 3600) / 60, 2, 10, QChar(u'0'));
    // From a day up, minutes are dropped: 90,000 seconds gives "1d 1h".
    return QStringLiteral("%1d %2h").arg(secs / 86400).arg((secs / 3600) % 24);
}

QString ago(std::int64_t ms, std::int64_t nowMs) {
    // In floating point, as the difference of two int64 values may not fit one.
    const double s = std::trunc(double(nowMs) / 1000.0 - double(ms) / 1000.0);
    // Under a minute, future times and NaN all read "now"; the negated comparison is what catches
    // NaN.
    if (!(s >= 60)) return QStringLiteral("now");
    // The value is capped before the cast, since a double beyond int64's range cannot be
    // converted.
    const double maxSeconds = double(std::numeric_limits<std::int64_t>::max() / 2);
    const auto secs = std::int64_t(std::min(s, maxSeconds));
    if (secs <= 3599) return QString::number(secs / 60) + u'm';
    // For example, 90,000 seconds gives "1d"; anything between an hour and a day gives whole
    // hours.
    if (secs >= 86400) return QString::number(secs / 86400) + u'd';
    return QString::number(secs / 3600) + u'h';
}

QString ago(std::int64_t ms) { return ago(ms, QDateTime::currentMSecsSinceEpoch()); }

QString date(std::int64_t ms, const QString &locale) { return formatInstant(ms, "yMMMd", locale); }
QString date(std::int64_t ms) { return date(ms, currentLocaleId()); }

namespace {

// The first character in upper case, the rest unchanged.
QString capitalised(const QString &piece) {
    if (piece.isEmpty()) return piece;
    // Keeps a surrogate pair together, so a leading character outside the basic plane is
    // upper-cased whole.
    const qsizetype n = piece.at(0).isHighSurrogate() && piece.size() > 1 ? 2 : 1;
    return piece.left(n).toUpper() + piece.mid(n);
}

} // namespace

QString shortModel(const QString &model) {
    // For GPT names, the first two dash-separated pieces are upper-cased and the rest are kept as
    // they are: "gpt-4o-mini" gives "GPT-4O-mini".
    if (model.toLower().startsWith(u"gpt")) {
        const QStringList pieces = model.split(u'-', Qt::SkipEmptyParts);
        if (pieces.isEmpty()) return model.toUpper();
        QString out = pieces.mid(0, 2).join(u'-').toUpper();
        for (qsizetype i = 2; i < pieces.size(); ++i) out += u'-' + pieces[i];
        return out;
    }
    if (model.isEmpty()) return QStringLiteral("—");
    QString rest = model;
    // Every "claude-" is removed, each piece is capitalised, and the pieces are joined with
    // spaces. A space between two digits then becomes a dot, so "claude-opus-4-1" gives "Opus
    // 4.1".
    rest.remove(QStringLiteral("claude-"));
    QStringList pieces = rest.split(u'-', Qt::SkipEmptyParts);
    for (QString &p : pieces) p = capitalised(p);
    static const QRegularExpression digits(QStringLiteral("(\\d) (\\d)"));
    return pieces.join(u' ').replace(digits, QStringLiteral("\\1.\\2"));
}

QString path(const QString &path, const QString &home) {
    QString shortened = path;
    // A trailing slash on home is dropped, so home "/home/u/" still matches "/home/u/x".
    const QString base = home.endsWith(u'/') ? home.chopped(1) : home;
    // Requiring the slash keeps "/home/user2" from matching home "/home/user".
    if (!base.isEmpty() && (path == base || path.startsWith(base + u'/'))) {
        shortened = u'~' + path.mid(base.size());
    } else if (path.startsWith(u"/home/")) {
        // Another user's home folder shows as "~" too.
        const qsizetype slash = path.indexOf(u'/', 6);
        // For example, "/home/bob/src/app" becomes "~/src/app"; a bare "/home/bob" has no further
        // slash and is kept as it is.
        if (slash >= 0) shortened = u'~' + path.mid(slash);
    }
    QStringList pieces = shortened.split(u'/', Qt::SkipEmptyParts);
    // The "~" piece does not count toward the three needed to shorten.
    pieces.removeAll(QStringLiteral("~"));
    if (pieces.size() < 3) return shortened;
    const QString prefix = shortened.startsWith(u'~') ? QStringLiteral("~/") : QStringLiteral("…/");
    // Only the last two folders are kept: "~/a/b/c" gives "~/b/c", and "/srv/x/y/z" gives "…/y/z".
    return prefix + pieces[pieces.size() - 2] + u'/' + pieces.last();
}

QString path(const QString &p) { return path(p, QDir::homePath()); }

namespace {

// The value of one KEY=value line of an os-release-style file, unquoted.
QString shellValue(const QString &text, QStringView key) {
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        // The key must be followed directly by "=", so a line for a longer key such as
        // PRETTY_HOSTNAME_X is skipped.
        if (!line.startsWith(key) || line.size() <= key.size() || line[key.size()] != u'=') continue;
        QStringView v = line.mid(key.size() + 1).trimmed();
        QString out;
        QChar quote;
        for (qsizetype i = 0; i < v.size(); ++i) {
            const QChar c = v[i];
            // The first matching line wins. Quotes open and close and are dropped, and a backslash
            // takes the next character literally except inside single quotes.
            if (quote.isNull() && (c == u'"' || c == u'\'')) quote = c;
            else if (!quote.isNull() && c == quote) quote = QChar();
            else if (c == u'\\' && quote != u'\'' && i + 1 < v.size()) out += v[++i];
            else out += c;
        }
        return out.trimmed();
    }
    return {};
}

} // namespace

QString computerName(const QString &machineInfo, const QString &hostName) {
    // Priority goes to the pretty name, then the trimmed host name, then a fixed fallback.
    if (QString pretty = shellValue(machineInfo, u"PRETTY_HOSTNAME"); !pretty.isEmpty()) return pretty;
    if (!hostName.trimmed().isEmpty()) return hostName.trimmed();
    return QStringLiteral("This computer");
}

QString macName() {
    // Worked out once and cached for later calls. At most 64 KiB of the file is read, and if the
    // file cannot be opened, the host name is used.
    static const QString name = [] {
        QFile f(QStringLiteral("/etc/machine-info"));
        QString info;
        if (f.open(QIODevice::ReadOnly)) info = QString::fromUtf8(f.read(64 * 1024));
        return computerName(info, QSysInfo::machineHostName());
    }();
    return name;
}

} // namespace vesh::kit::format

namespace vesh::kit {

namespace {

// QML numbers are doubles; clamp them into the integer domains.
template <typename Int>
Int clampTo(double v) {
    // NaN becomes 0.
    if (!(v == v)) return 0;
    // Values at or past either bound saturate; for unsigned types the minimum is 0, so negatives
    // give 0.
    if (v <= double(std::numeric_limits<Int>::min())) return std::numeric_limits<Int>::min();
    if (v >= double(std::numeric_limits<Int>::max())) return std::numeric_limits<Int>::max();
    return Int(v);
}

} // namespace

QString Format::tokens(double count) const { return format::tokens(clampTo<std::uint64_t>(count)); }
// The value is rounded first, halves away from zero, so 2.5 gives "3".
QString Format::number(double v) const { return format::number(clampTo<std::int64_t>(std::round(v))); }
QString Format::duration(double s) const { return format::duration(clampTo<std::uint64_t>(s)); }
QString Format::ago(double ms) const { return format::ago(clampTo<std::int64_t>(ms)); }
QString Format::date(double ms) const { return format::date(clampTo<std::int64_t>(ms)); }

} // namespace vesh::kit
