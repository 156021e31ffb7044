/*
 * Parses the service's latest-release JSON into a Release and turns build numbers into the update
 * window's decisions. The parse rejects the whole record when any required field is missing or of
 * the wrong type. Build text is checked character by character before it is converted. The running
 * build and version come from the compiled-in configuration.
 */
#include "app/updates/release.h"

#include "app/config.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

namespace vesh::updates {
namespace {

// JSON has one kind of number: 42 and 42.0 are the same build, 42.5 and
// anything outside 64 bits are none.
std::optional<qint64> integerOf(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  const QVariant v = value.toVariant();
  // A value already held as a 64-bit integer is taken as is, without passing through a double that
  // could round it.
  if (v.typeId() == QMetaType::LongLong) return v.toLongLong();
  const double d = value.toDouble();
  // 2^63 is the first double past the range; -2^63 is inside it.
  constexpr double kLimit = 9223372036854775808.0;
  // 42.0 passes and gives 42, 42.5 fails the trunc test, 1e19 fails the limit, and NaN and
  // infinity fail isfinite.
  if (!std::isfinite(d) || std::trunc(d) != d || d >= kLimit || d < -kLimit) return std::nullopt;
  return static_cast<qint64>(d);
}

std::optional<QString> textOf(const QJsonObject& object, QLatin1StringView key) {
  const QJsonValue value = object.value(key);
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

}  // namespace

std::optional<Release> Release::parse(QByteArrayView body) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(body.toByteArray(), &error);
  // Malformed or truncated JSON, or a top-level array, gives none rather than a partial record.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  const QJsonObject object = document.object();

  Release release;
  auto version = textOf(object, QLatin1StringView("version"));
  auto build = integerOf(object.value(QLatin1StringView("build")));
  auto url = textOf(object, QLatin1StringView("url"));
  const QJsonValue highlights = object.value(QLatin1StringView("highlights"));
  // A null or numeric version, a fractional build, or highlights given as an object all make the
  // whole record none.
  if (!version || !build || !url || !highlights.isArray()) return std::nullopt;
  release.version = *version;
  release.build = *build;
  release.url = *url;
  for (const QJsonValue& element : highlights.toArray()) {
    // One malformed highlight rejects the whole release, not just that entry.
    if (!element.isObject()) return std::nullopt;
    const QJsonObject item = element.toObject();
    auto title = textOf(item, QLatin1StringView("title"));
    auto detail = textOf(item, QLatin1StringView("detail"));
    if (!title || !detail) return std::nullopt;
    release.highlights.append({*title, *detail});
  }
  return release;
}

qint64 parseBuild(QStringView text) {
  QStringView digits = text;
  // Only one leading sign is skipped: "+7" gives 7, while "--7" leaves "-7", whose '-' fails the
  // digit loop and gives 0.
  if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) digits = digits.mid(1);
  if (digits.isEmpty()) return 0;
  for (QChar c : digits)
    if (c < u'0' || c > u'9') return 0;
  // toLongLong itself would also take white space and a sign after the sign.
  bool ok = false;
  // The full text, sign included, is converted; ok is false past 64 bits, so "9223372036854775808"
  // gives 0.
  const qint64 value = text.toLongLong(&ok, 10);
  return ok ? value : 0;
}

AppVersion AppVersion::running() {
  return {config::kBuildNumber, QString::fromLatin1(config::kVersion)};
}

Release bundledRelease(const AppVersion& app) {
  return {
      app.version,
      app.build,
      QStringLiteral("https://veshagent.com/download"),
      {
          {QStringLiteral("Three themes"),
           QStringLiteral("Settings \u2192 Appearance switches the dashboard between Classic, Blue and Plum.")},
          {QStringLiteral("Usage you can scrub"),
           QStringLiteral("Spend and daily tokens are line charts now; hover any day to read it.")},
          {QStringLiteral("Pick your voice"),
           QStringLiteral("Choose Lauren, Hope or Adam and set the speaking speed on the Tovi page.")},
          {QStringLiteral("A quicker notch"),
           QStringLiteral("It drops straight from the top of the screen and shows both 5-hour windows next to "
                          "refresh.")},
      },
  };
}

Prompt decide(qint64 runningBuild, const Release& release) {
  // Equal builds count as up to date, and so does a release with a lower build, so a downgrade is
  // never offered; version strings are not compared.
  if (runningBuild >= release.build) return {PromptKind::UpToDate, {}, {}};
  return {PromptKind::Available, {}, release};
}

bool whatsNew(qint64 previousBuild, qint64 runningBuild) {
  // A previous build of 0, which parseBuild returns for bad text, never shows what's new: (0, 42)
  // is false and (41, 42) is true.
  return previousBuild > 0 && previousBuild < runningBuild;
}

}  // namespace vesh::updates
