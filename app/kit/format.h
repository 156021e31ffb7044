// Short display texts for numbers, money, tokens, ages, durations, dates,
// model identifiers and paths. Pure functions; digits are ASCII and the
// decimal separator is always a point, whatever the user's locale.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <cstdint>

namespace vesh::kit::format {

QString usd(double dollars);      // $1,234.56
QString usdWhole(double dollars); // $1,235
QString percent(double value, int decimals);
QString tokens(std::uint64_t count);
QString number(std::int64_t value);
QString duration(std::uint64_t seconds);
QString ago(std::int64_t ms, std::int64_t nowMs);
QString ago(std::int64_t ms); // against the clock
// Month abbreviated, day and year in the locale's order ("Mar 5, 2026").
QString date(std::int64_t ms, const QString &locale);
QString date(std::int64_t ms);
QString shortModel(const QString &model);
QString path(const QString &path, const QString &home);
QString path(const QString &path); // against QDir::homePath()

// The computer's name from the text of /etc/machine-info (PRETTY_HOSTNAME)
// and the host name, else "This computer".
QString computerName(const QString &machineInfo, const QString &hostName);
// Read once from the system.
QString macName();

// printf's "%.Nf" for one double, with the C locale's point.
QString fixed(double value, int decimals);

} // namespace vesh::kit::format

namespace vesh::kit {

// The same functions for QML.
class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString macName READ macName CONSTANT)
public:
    using QObject::QObject;
    QString macName() const { return format::macName(); }
    Q_INVOKABLE QString usd(double v) const { return format::usd(v); }
    Q_INVOKABLE QString usdWhole(double v) const { return format::usdWhole(v); }
    Q_INVOKABLE QString percent(double v, int decimals) const { return format::percent(v, decimals); }
    Q_INVOKABLE QString tokens(double count) const;
    Q_INVOKABLE QString number(double v) const;
    Q_INVOKABLE QString duration(double seconds) const;
    Q_INVOKABLE QString ago(double ms) const;
    Q_INVOKABLE QString date(double ms) const;
    Q_INVOKABLE QString shortModel(const QString &m) const { return format::shortModel(m); }
    Q_INVOKABLE QString path(const QString &p) const { return format::path(p); }
};

} // namespace vesh::kit
