/*
 * Maps the model's enumerations to and from their fixed text values using small tables of (enum,
 * text) pairs, which two generic helpers scan linearly. Display names and bundled sample clips are
 * built on top of those text values. A voice's text value also names its sample resource and,
 * capitalised, its display name, so editing a table entry changes all three.
 */
#include "app/model/choices.h"

#include <QFile>

#include <array>
#include <utility>

namespace vesh::app {
namespace {

// Scans the table for the enum value; a value missing from its table gives an empty string, which
// the rawValue overloads pass on unchanged.
template <typename E, std::size_t N>
QString rawOf(const std::array<std::pair<E, const char*>, N>& table, E value) {
  for (const auto& [e, raw] : table)
    if (e == value) return QString::fromLatin1(raw);
  return {};
}

// Compares the text exactly, case and spaces included, so "Blue" or " blue" gives std::nullopt
// rather than a near match.
template <typename E, std::size_t N>
std::optional<E> fromRaw(const std::array<std::pair<E, const char*>, N>& table, const QString& raw) {
  for (const auto& [e, text] : table)
    if (raw == QLatin1String(text)) return e;
  return std::nullopt;
}

constexpr std::array<std::pair<Appearance, const char*>, 3> kAppearances{{
    {Appearance::Classic, "classic"}, {Appearance::Blue, "blue"}, {Appearance::Plum, "plum"}}};
constexpr std::array<std::pair<NarratorVoice, const char*>, 3> kVoices{{
    {NarratorVoice::Lauren, "lauren"}, {NarratorVoice::Hope, "hope"}, {NarratorVoice::Adam, "adam"}}};
// One entry per SettingsPane enumerator; an enumerator left out of a table would be written as
// empty text and could never be read back.
constexpr std::array<std::pair<SettingsPane, const char*>, 7> kPanes{{
    {SettingsPane::General, "general"},
    {SettingsPane::Appearance, "appearance"},
    {SettingsPane::Notch, "notch"},
    {SettingsPane::Notifications, "notifications"},
    {SettingsPane::Permissions, "permissions"},
    {SettingsPane::Account, "account"},
    {SettingsPane::About, "about"}}};
constexpr std::array<std::pair<DashboardPage, const char*>, 7> kPages{{
    {DashboardPage::Overview, "overview"},
    {DashboardPage::Usage, "usage"},
    {DashboardPage::Board, "board"},
    {DashboardPage::Voice, "voice"},
    {DashboardPage::Servers, "servers"},
    {DashboardPage::Routes, "routes"},
    {DashboardPage::Settings, "settings"}}};

}  // namespace

QString rawValue(Appearance value) { return rawOf(kAppearances, value); }
QString rawValue(NarratorVoice value) { return rawOf(kVoices, value); }
QString rawValue(SettingsPane value) { return rawOf(kPanes, value); }
QString rawValue(DashboardPage value) { return rawOf(kPages, value); }
std::optional<Appearance> appearanceFrom(const QString& raw) { return fromRaw(kAppearances, raw); }
std::optional<NarratorVoice> narratorVoiceFrom(const QString& raw) { return fromRaw(kVoices, raw); }
std::optional<SettingsPane> settingsPaneFrom(const QString& raw) { return fromRaw(kPanes, raw); }
std::optional<DashboardPage> dashboardPageFrom(const QString& raw) { return fromRaw(kPages, raw); }

// Every kind other than Codex takes the second name, so a new enumerator would fall into that
// branch here and in rawValue below.
QString agentName(AgentKind agent) {
  return agent == AgentKind::Codex ? QStringLiteral("Codex") : QStringLiteral("Claude Code");
}

QString rawValue(AgentKind value) {
  return value == AgentKind::Codex ? QStringLiteral("codex") : QStringLiteral("claudeCode");
}

// Derived from the text value, so "hope" becomes "Hope"; an empty text value stays empty instead
// of indexing past the end.
QString voiceName(NarratorVoice voice) {
  QString name = rawValue(voice);
  if (!name.isEmpty()) name[0] = name[0].toUpper();
  return name;
}

QString voiceDescription(NarratorVoice voice) {
  switch (voice) {
    case NarratorVoice::Lauren: return QStringLiteral("Friendly");
    case NarratorVoice::Hope: return QStringLiteral("Bubbly");
    case NarratorVoice::Adam: return QStringLiteral("Deep");
  }
  // Reached only for a value outside the enumerators, such as one cast from an integer; it gives
  // empty text.
  return {};
}

QString vendorVoiceId(NarratorVoice voice) {
  switch (voice) {
    case NarratorVoice::Lauren: return QStringLiteral("DODLEQrClDo8wCz460ld");
    case NarratorVoice::Hope: return QStringLiteral("uYXf8XasLslADfZ2MB4u");
    case NarratorVoice::Adam: return QStringLiteral("bfGb7JTLUnZebZRiFYyq");
  }
  // As above: an out-of-range value gives an empty id.
  return {};
}

// The resource path comes from the text value, so Hope reads ":/vesh/voices/hope.mp3"; a resource
// that is absent or fails to open gives no value rather than empty bytes.
std::optional<QByteArray> voiceSample(NarratorVoice voice) {
  QFile file(QStringLiteral(":/vesh/voices/%1.mp3").arg(rawValue(voice)));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace vesh::app
