/*
 * Keeps the application's settings in memory. It reads them once from an INI file through
 * QSettings, checking ranges and types, and passes each change to a SettingsWriter given a 250 ms
 * interval. Reads go through value and contains, which look first in written_, this run's own
 * changes with a removal held as an empty optional, so an unwritten change reads back as made. A
 * read-only file is copied to a temporary file that takes the changes instead. An unusable value
 * is reported once per key, and the writer is asked to keep the file's text before replacing it.
 * Appearance changes also go to a process-wide palette selector.
 */
#include "app/model/preferences.h"

#include "app/config.h"
#include "app/model/settings_file.h"
#include "app/model/settings_writer.h"
#include "app/platform/log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <limits>

namespace vesh::app {
namespace {

// A function-local static, so the selector exists before any Preferences and is shared by all of
// them; it stays empty until setPaletteSelector.
std::function<void(Appearance)>& paletteSelector() {
  static std::function<void(Appearance)> selector;
  return selector;
}

void selectPalette(Appearance appearance) {
  // With no selector set, a palette change does nothing here.
  if (auto& select = paletteSelector()) select(appearance);
}

// INI files keep every value as text; what QSettings itself writes reads back
// as the same kind ("true"/"false", numbers in the C locale).
bool isText(const QVariant& v) { return v.typeId() == QMetaType::QString; }

// Bool is left out, so true is never read as the number 1.
bool isNumber(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
      return true;
    default:
      return false;
  }
}

// Only the exact lowercase texts count: "1", "yes" or "True" give the fallback.
bool readBool(const QVariant& v, bool fallback) {
  if (v.typeId() == QMetaType::Bool) return v.toBool();
  if (isText(v)) {
    const QString text = v.toString();
    if (text == QLatin1String("true")) return true;
    if (text == QLatin1String("false")) return false;
  }
  return fallback;
}

// A number as written in the file, none when it is not one. One too large
// for a double reads as infinite and one too small as 0, so that either is
// held to the nearer end like any other number outside a range.
std::optional<double> readNumber(const QVariant& v) {
  // Values of a numeric type are taken as they are, except NaN.
  if (isNumber(v)) {
    const double value = v.toDouble();
    return std::isnan(value) ? std::nullopt : std::optional(value);
  }
  if (!isText(v)) return std::nullopt;
  const QString text = v.toString().trimmed();
  bool ok = false;
  // The C locale accepts only "." as decimal separator, so "0,5" is not a number.
  const double value = QLocale::c().toDouble(text, &ok);
  if (ok) return std::isnan(value) ? std::nullopt : std::optional(value);
  // For example "1e400" reports failure yet returns infinity, which bounds later hold to the upper
  // end.
  if (std::isinf(value)) return value;  // overflowed
  // QLocale says no number both for text and for a number too small.
  QByteArray digits = text.toLatin1();
  if (digits.startsWith('+')) digits.remove(0, 1);
  double tiny = 0;
  const char* end = digits.constData() + digits.size();
  const auto [stop, error] = std::from_chars(digits.constData(), end, tiny);
  if (error == std::errc::result_out_of_range && stop == end) return 0.0;
  return std::nullopt;
}

// The ranges the voice page's sliders offer; a number outside, wherever it
// came from, is held to the nearest end, and one that is not a number at all
// leaves the value as it was.
double bounded(double value, double low, double high, double otherwise) {
  // NaN keeps the current value; 0.05 for volume becomes 0.1.
  return std::isnan(value) ? otherwise : std::clamp(value, low, high);
}
constexpr double kVolumeLow = 0.1, kVolumeHigh = 1.0;
constexpr double kSpeedLow = 0.7, kSpeedHigh = 1.2;

template <typename E>
E readChoice(const QVariant& v, std::optional<E> (*from)(const QString&), E fallback) {
  // A value of another type, such as a number, gives the fallback without a warning.
  if (!isText(v)) return fallback;
  return from(v.toString()).value_or(fallback);
}

// Wrapping the text in a one-element array yields JSON string quoting and escapes: a"b becomes
// ["a\"b"], and the brackets are cut off.
QByteArray jsonString(const QString& text) {
  const QByteArray wrapped = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return wrapped.mid(1, wrapped.size() - 2);
}

std::optional<QJsonValue> jsonValue(const QByteArray& text) {
  QJsonParseError error;
  // The brackets let a bare scalar parse; "1,2" would give two elements and is rejected by the
  // size check.
  const QJsonDocument document = QJsonDocument::fromJson('[' + text + ']', &error);
  if (error.error != QJsonParseError::NoError || document.array().size() != 1) return std::nullopt;
  return document.array().first();
}

QByteArray fileText(const QString& path) {
  QFile file(path);
  // An empty path or a file that cannot be opened gives empty bytes.
  return path.isEmpty() || !file.open(QIODevice::ReadOnly) ? QByteArray() : file.readAll();
}

// Without the owner's write permission (also for root, whom access() lets
// write anything), or not writable by us.
bool isReadOnly(const QString& path) {
  // A path that cannot be stat'ed, such as a missing file, counts as writable, so a new file is
  // created as usual.
  struct stat info {};
  const QByteArray name = QFile::encodeName(path);
  if (::stat(name.constData(), &info) != 0) return false;
  // The owner bit is checked separately because access() lets root write a file whatever its mode.
  return (info.st_mode & S_IWUSR) == 0 || ::access(name.constData(), W_OK) != 0;
}

std::unique_ptr<QSettings> openSettingsFile() {
  const QString path = Preferences::settingsPath();
  // The earlier file is moved only when the new path does not exist, so an existing file there is
  // never overwritten.
  const QString earlier = QFileInfo(path).absolutePath() + QStringLiteral("/vesh-agent.ini");
  if (!QFileInfo::exists(path) && QFileInfo::exists(earlier)) {
    if (QFile::rename(earlier, path))
      qCInfo(lcEngine).noquote() << "moved the settings from" << earlier << "to" << path;
    else
      qCWarning(lcEngine).noquote() << "could not move the settings from" << earlier << "to" << path;
  }
  // After a failed move the new path is opened anyway, without the earlier file's values.
  return std::make_unique<QSettings>(path, QSettings::IniFormat);
}

// Enums are stored by their text values, so the file holds "blue" rather than an integer.
QVariant stored(double v) { return v; }
QVariant stored(bool v) { return v; }
QVariant stored(qint64 v) { return v; }
QVariant stored(Appearance v) { return rawValue(v); }
QVariant stored(NarratorVoice v) { return rawValue(v); }

}  // namespace

// Written by hand: QJsonObject sorts its members, and the rule's members go
// tool first.
QByteArray allowRulesToJson(const QList<AllowRuleItem>& rules) {
  // For example one rule gives [{"tool":"Read","pattern":"*.md"}], and an empty list gives "[]".
  QByteArray json = "[";
  for (const auto& rule : rules) {
    if (json.size() > 1) json += ',';
    json += "{\"tool\":" + jsonString(rule.tool) + ",\"pattern\":" + jsonString(rule.pattern) + '}';
  }
  return json + ']';
}

std::optional<QList<AllowRuleItem>> allowRulesFromJson(const QByteArray& json) {
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(json, &error);
  // One malformed element rejects the whole list rather than being skipped; members other than
  // tool and pattern are ignored.
  if (error.error != QJsonParseError::NoError || !document.isArray()) return std::nullopt;
  QList<AllowRuleItem> rules;
  for (const QJsonValue& element : document.array()) {
    if (!element.isObject()) return std::nullopt;
    const QJsonObject item = element.toObject();
    const QJsonValue tool = item.value(QLatin1String("tool"));
    const QJsonValue pattern = item.value(QLatin1String("pattern"));
    if (!tool.isString() || !pattern.isString()) return std::nullopt;
    rules.append({tool.toString(), pattern.toString()});
  }
  return rules;
}

QString Preferences::settingsPath() {
  const QString app = QString::fromLatin1(config::kAppId);
  // The settings file is <config dir>/<app id>/<app id>.conf.
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + '/' + app + '/' + app + ".conf";
}

Preferences::Preferences(QObject* parent) : Preferences(openSettingsFile(), parent) {}

Preferences::Preferences(std::unique_ptr<QSettings> settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {
  // On the first change QSettings replaces a read-only file with a new one of
  // the usual mode when access() lets it (as it always does for root), and
  // drops the change without a word otherwise. Someone made the file read-only
  // on purpose: it stays as it is, and the changes go to a private copy for
  // this run.
  const QString path = settings_->fileName();
  // Only an INI file has a path whose permissions mean anything here.
  if (settings_->format() == QSettings::IniFormat && isReadOnly(path)) {
    auto copy = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/vesh-agent-settings-XXXXXX.conf"));
    QFile original(path);
    // If any step of the copy fails, the original file stays in use and QSettings treats it as it
    // otherwise would.
    if (copy->open() && original.open(QIODevice::ReadOnly) && copy->write(original.readAll()) >= 0 && copy->flush()) {
      qCWarning(lcEngine).noquote() << "the settings file" << path
                                    << "is read-only: it is left unchanged, and changes last until Vesh Agent quits";
      copy->close();
      // Reads and the writer both use the copy from here on; readOnlyCopy_ keeps the temporary
      // file, which QTemporaryFile removes on destruction, alive for the run.
      settings_ = std::make_unique<QSettings>(copy->fileName(), QSettings::IniFormat);
      readOnlyCopy_ = std::move(copy);
    }
  }
  // A drag of a slider assigns many times a second; four writes a second
  // keep the file close behind without a write per move.
  writer_ = std::make_unique<SettingsWriter>(
      settings_->fileName(), std::chrono::milliseconds(250),
      [file = settings_->fileName(), said = std::make_shared<std::atomic<bool>>(false)](const QString& reason) {
        // exchange makes the warning appear once per object; the flag is shared because the
        // callback may be copied.
        if (said->exchange(true)) return;
        qCWarning(lcEngine).noquote() << "the settings file" << file
                                      << "could not be written; changes last until Vesh Agent quits:" << reason;
      });
  // The normal way out writes everything, whatever still holds this object.
  if (auto* app = QCoreApplication::instance())
    connect(app, &QCoreApplication::aboutToQuit, this, &Preferences::flush);
  // Runs after writer_ is set, because unusable may call keepBeforeReplacing during the read.
  read();
}

Preferences::~Preferences() = default;  // the writer writes what is left

void Preferences::setPaletteSelector(std::function<void(Appearance)> selector) {
  paletteSelector() = std::move(selector);
}

void Preferences::read() {
  QSettings& s = *settings_;
  // A stored "1.5" reads as 1.0; "abc" gives 1.0 and a warning.
  volume_ = readRanged("volume", kVolumeLow, kVolumeHigh, 1.0);
  appearance_ = readChoice(s.value("appearance"), &appearanceFrom, Appearance::Classic);
  // The loaded appearance is applied at once, not only on a later change.
  selectPalette(appearance_);
  muted_ = readBool(s.value("muted"), false);
  voice_ = readChoice(s.value("voice"), &narratorVoiceFrom, NarratorVoice::Lauren);
  voiceSpeed_ = readRanged("voiceSpeed", kSpeedLow, kSpeedHigh, 1.0);
  speakApprovals_ = readBool(s.value("speakApprovals"), true);
  speakSummaries_ = readBool(s.value("speakSummaries"), true);
  speakStops_ = readBool(s.value("speakStops"), true);
  notchEnabled_ = readBool(s.value("notchEnabled"), true);
  notchExpandOnHover_ = readBool(s.value("notchExpandOnHover"), true);
  notchOpenOnApproval_ = readBool(s.value("notchOpenOnApproval"), true);
  showMenuBarIcon_ = readBool(s.value("showMenuBarIcon"), true);
  claudeFiveHourLimit_ = readWhole("claudeFiveHourLimit");
  claudeWeeklyLimit_ = readWhole("claudeWeeklyLimit");
  notifyOnPermission_ = readBool(s.value("notifyOnPermission"), true);
  notifyOnFinish_ = readBool(s.value("notifyOnFinish"), false);
  approveFromNotch_ = readBool(s.value("approveFromNotch"), true);
  const QString rulesKey = QStringLiteral("allowRules");
  const std::optional<QJsonValue> rules = load(rulesKey);
  // A JSON value that is not an array counts as undecodable; an array is serialised again and
  // checked rule by rule.
  const auto decoded = rules && rules->isArray()
                           ? allowRulesFromJson(QJsonDocument(rules->toArray()).toJson(QJsonDocument::Compact))
                           : std::nullopt;
  allowRules_ = decoded.value_or(QList<AllowRuleItem>{});
  // Only JSON that is not a valid rule list is reported here; text that is not JSON was already
  // reported by load, and a missing key is silent.
  if (rules && !decoded) unusable(rulesKey, QStringLiteral("is not a list of rules, each with a tool and a pattern"));
}

double Preferences::readRanged(const char* key, double low, double high, double fallback) {
  const QVariant stored = settings_->value(QLatin1String(key));
  // A missing key is silent; only a present but unusable value is reported.
  if (!stored.isValid()) return fallback;
  const auto number = readNumber(stored);
  if (!number) {
    unusable(QLatin1String(key), QStringLiteral("is not a number"));
    return fallback;
  }
  // readNumber never gives NaN, so clamp is enough here.
  return std::clamp(*number, low, high);
}

qint64 Preferences::readWhole(const char* key) {
  // These are the ends any out-of-range value is held to.
  constexpr qint64 kMax = std::numeric_limits<qint64>::max(), kMin = std::numeric_limits<qint64>::min();
  const QVariant stored = settings_->value(QLatin1String(key));
  if (!stored.isValid()) return 0;
  bool ok = false;
  if (isText(stored)) {
    // Decimal text only: "1e6" or "12.0" fail here and are handled by readNumber below.
    if (const qint64 whole = QLocale::c().toLongLong(stored.toString().trimmed(), &ok); ok) return whole;
  } else if (stored.typeId() == QMetaType::ULongLong) {
    // Unsigned values beyond qint64's range become the maximum.
    return qint64(std::min<qulonglong>(stored.toULongLong(), kMax));
  } else if (isNumber(stored) && stored.typeId() != QMetaType::Double && stored.typeId() != QMetaType::Float) {
    // Other integer types convert exactly; doubles and floats fall through.
    return stored.toLongLong();
  }
  // Written another way (1e6, past the integers' range, inf): the same
  // number, or the nearer end of the range.
  const auto number = readNumber(stored);
  // 0x1p63 is 2^63, one past qint64's maximum, so "1e19" becomes kMax rather than undergoing an
  // overflowing cast.
  if (number && *number >= 0x1p63) return kMax;
  if (number && *number <= -0x1p63) return kMin;
  // "1e6" gives 1000000; "2.5" is reported as not a whole number and gives 0.
  if (number && std::trunc(*number) == *number) return qint64(*number);
  unusable(QLatin1String(key), number ? QStringLiteral("is not a whole number") : QStringLiteral("is not a number"));
  return 0;
}

void Preferences::unusable(const QString& key, const QString& why) const {
  // Reported once per key for the life of this object.
  if (unusableSaid_.contains(key)) return;
  unusableSaid_.insert(key);
  // This run's own value, or a file that is never written: nothing of the
  // person's is replaced.
  if (written_.contains(key) || readOnlyCopy_) {
    // Neither this run's own value nor a read-only file's value can replace something the person
    // wrote, so a warning is enough.
    qCWarning(lcEngine).noquote() << "the setting" << key << "in" << settings_->fileName()
                                  << why + QStringLiteral(", and is not used");
    return;
  }
  // The file's text for this key is set aside before a later change overwrites it.
  writer_->keepBeforeReplacing(key);
  qCWarning(lcEngine).noquote() << "the setting" << key << "in" << settings_->fileName()
                                << why + QStringLiteral(", and is not used; it stays in the file as written until "
                                                        "Vesh Agent changes it, and is then kept in")
                                << keptTextPath(settings_->fileName(), key);
}

template <typename T, typename Stored>
void Preferences::assign(T& field, const T& value, const char* key, const Stored& storedValue,
                         void (Preferences::*changed)()) {
  // The value is written even when unchanged; only a real change emits the signal.
  const bool differs = !(field == value);
  field = value;
  setValue(QLatin1String(key), storedValue);
  if (differs) emit(this->*changed)();
}

void Preferences::setVolume(double v) {
  // NaN keeps the current volume; a value outside the range is held to its nearer end.
  v = bounded(v, kVolumeLow, kVolumeHigh, volume_);
  assign(volume_, v, "volume", stored(v), &Preferences::volumeChanged);
}
void Preferences::setAppearance(Appearance v) {
  // The palette is selected before storing, even when the appearance is unchanged.
  selectPalette(v);
  assign(appearance_, v, "appearance", stored(v), &Preferences::appearanceChanged);
}
void Preferences::setMuted(bool v) { assign(muted_, v, "muted", stored(v), &Preferences::mutedChanged); }
void Preferences::setVoice(NarratorVoice v) { assign(voice_, v, "voice", stored(v), &Preferences::voiceChanged); }
void Preferences::setVoiceSpeed(double v) {
  v = bounded(v, kSpeedLow, kSpeedHigh, voiceSpeed_);
  assign(voiceSpeed_, v, "voiceSpeed", stored(v), &Preferences::voiceSpeedChanged);
}
void Preferences::setSpeakApprovals(bool v) {
  assign(speakApprovals_, v, "speakApprovals", stored(v), &Preferences::speakApprovalsChanged);
}
void Preferences::setSpeakSummaries(bool v) {
  assign(speakSummaries_, v, "speakSummaries", stored(v), &Preferences::speakSummariesChanged);
}
void Preferences::setSpeakStops(bool v) {
  assign(speakStops_, v, "speakStops", stored(v), &Preferences::speakStopsChanged);
}
void Preferences::setNotchEnabled(bool v) {
  assign(notchEnabled_, v, "notchEnabled", stored(v), &Preferences::notchEnabledChanged);
}
void Preferences::setNotchExpandOnHover(bool v) {
  assign(notchExpandOnHover_, v, "notchExpandOnHover", stored(v), &Preferences::notchExpandOnHoverChanged);
}
void Preferences::setNotchOpenOnApproval(bool v) {
  assign(notchOpenOnApproval_, v, "notchOpenOnApproval", stored(v), &Preferences::notchOpenOnApprovalChanged);
}
void Preferences::setShowMenuBarIcon(bool v) {
  assign(showMenuBarIcon_, v, "showMenuBarIcon", stored(v), &Preferences::showMenuBarIconChanged);
}
void Preferences::setClaudeFiveHourLimit(qint64 v) {
  assign(claudeFiveHourLimit_, v, "claudeFiveHourLimit", stored(v), &Preferences::claudeFiveHourLimitChanged);
}
void Preferences::setClaudeWeeklyLimit(qint64 v) {
  assign(claudeWeeklyLimit_, v, "claudeWeeklyLimit", stored(v), &Preferences::claudeWeeklyLimitChanged);
}
void Preferences::setNotifyOnPermission(bool v) {
  assign(notifyOnPermission_, v, "notifyOnPermission", stored(v), &Preferences::notifyOnPermissionChanged);
}
void Preferences::setNotifyOnFinish(bool v) {
  assign(notifyOnFinish_, v, "notifyOnFinish", stored(v), &Preferences::notifyOnFinishChanged);
}
void Preferences::setApproveFromNotch(bool v) {
  assign(approveFromNotch_, v, "approveFromNotch", stored(v), &Preferences::approveFromNotchChanged);
}
void Preferences::setAllowRules(const QList<AllowRuleItem>& v) {
  // The rules are stored as compact JSON text in a single value.
  assign(allowRules_, v, "allowRules", QString::fromUtf8(allowRulesToJson(v)), &Preferences::allowRulesChanged);
}

QString Preferences::endpointSetting(const QString& environment, const QVariant& stored, bool builtInDefined,
                                     const QString& builtIn, const QString& fallback) {
  // Precedence: environment, then non-empty text in the file, then the build-time value, then the
  // fallback.
  if (!environment.isEmpty()) return environment;
  if (isText(stored) && !stored.toString().isEmpty()) return stored.toString();
  if (builtInDefined) return builtIn;
  return fallback;
}

QString Preferences::apiBaseURL() const {
  return endpointSetting(qEnvironmentVariable("VESHAGENT_API_BASE_URL"), value(QStringLiteral("apiBaseURL")),
                         config::kApiBaseUrlDefined, QString::fromUtf8(config::kApiBaseUrl),
                         QStringLiteral("http://127.0.0.1:8787"));
}

QString Preferences::supabaseURL() const {
  return endpointSetting(qEnvironmentVariable("VESHAGENT_SUPABASE_URL"), value(QStringLiteral("supabaseURL")),
                         config::kSupabaseUrlDefined, QString::fromUtf8(config::kSupabaseUrl), QString());
}

QString Preferences::supabaseKey() const {
  return endpointSetting(qEnvironmentVariable("VESHAGENT_SUPABASE_KEY"), value(QStringLiteral("supabaseKey")),
                         config::kSupabaseKeyDefined, QString::fromUtf8(config::kSupabaseKey), QString());
}

void Preferences::save(const QJsonValue& value, const QString& key) {
  // An undefined value removes the key rather than storing anything.
  if (value.isUndefined()) return remove(key);
  // A one-element array carries any JSON value, also a bare string or number.
  const QByteArray wrapped = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  // For example {"a":1} is stored as the text {"a":1}, and the string x as "x" with its quotes.
  setValue(key, QString::fromUtf8(wrapped.mid(1, wrapped.size() - 2)));
}

std::optional<QJsonValue> Preferences::load(const QString& key) const {
  // A key removed this run, or never present, gives none without a warning.
  if (!contains(key)) return std::nullopt;
  const QVariant stored = value(key);
  // Text that parses as a single JSON value is returned as it is.
  if (isText(stored))
    if (auto json = jsonValue(stored.toString().toUtf8())) return json;
  // Plain JSON as a person writes it, which QSettings reads as a list of
  // words when it holds commas: taken from the line itself.
  if (!written_.contains(key)) {
    // This run's value is not yet on disk, so only keys not written this run are read from the
    // line. Quoted lines are skipped, and only arrays or objects are accepted, so a bare word is
    // not taken as JSON.
    if (const auto line = writtenValue(fileText(settings_->fileName()), key); line && !line->startsWith('"'))
      if (auto json = jsonValue(*line); json && (json->isArray() || json->isObject())) return json;
  }
  // Anything else is reported once and read as absent.
  unusable(key, QStringLiteral("is not JSON"));
  return std::nullopt;
}

QVariant Preferences::value(const QString& key) const {
  // This run's change wins; a removal reads as an invalid QVariant.
  if (const auto it = written_.constFind(key); it != written_.constEnd()) return it->value_or(QVariant());
  return settings_->value(key);
}

bool Preferences::contains(const QString& key) const {
  // After remove, contains is false even while the file still holds the key.
  if (const auto it = written_.constFind(key); it != written_.constEnd()) return it->has_value();
  return settings_->contains(key);
}

void Preferences::setValue(const QString& key, const QVariant& value) { write(key, value); }

void Preferences::remove(const QString& key) { write(key, std::nullopt); }

void Preferences::write(const QString& key, std::optional<QVariant> value) {
  // Recorded before the writer is told, so reads see the change at once.
  written_[key] = value;
  writer_->change(key, std::move(value));
}

// Also connected to aboutToQuit in the constructor.
void Preferences::flush() { writer_->flush(); }

}  // namespace vesh::app
