/*
 * Holds every settings pane's fixed texts and rows as constant tables and turns them into QML
 * lists. paneInfo looks a pane up in kPanes for its title, symbol and caption. paneRows picks one
 * of four row tables, and returns an empty span for panes that lay themselves out. SettingsPanes
 * reads these through the free functions and packs each entry into a QVariantMap.
 */
#include "app/dashboard/settings/settings_panes.h"

#include "app/config.h"
#include "app/kit/format.h"

#include <QVariantMap>

#include <array>

namespace vesh::dashboard {
namespace {

using app::SettingsPane;
using RowKind = PaneRow::Kind;

// One pane's fixed UTF-8 texts. They become QString on every read, and a null caption is turned
// into an empty string rather than passed on.
struct PaneInfo {
  SettingsPane pane;
  const char* title;
  const char* symbol;
  const char* caption;  // null: no table of rows
};

// paneInfo searches this table in order, so the first entry for a pane wins and the order here
// does not affect navigation.
constexpr std::array<PaneInfo, 7> kPanes{{
    {SettingsPane::General, "General", "gearshape",
     "Vesh Agent keeps listening for your agents while its window is closed."},
    {SettingsPane::Appearance, "Appearance", "paintbrush",
     "Changes the dashboard's colors. The notch always stays black."},
    {SettingsPane::Notch, "Notch", "macbook",
     "The notch shows live sessions, usage and servers when you move the pointer to the top of the screen."},
    {SettingsPane::Notifications, "Notifications", "bell",
     "Banners from your desktop, alongside what Tovi says out loud."},
    {SettingsPane::Permissions, "Permissions", "hand.raised", nullptr},
    {SettingsPane::Account, "Account", "person.crop.circle", nullptr},
    {SettingsPane::About, "About", "info.circle",
     "Usage, sessions and servers are read from files on this computer and never leave it. Only the short "
     "summary sent for speaking goes to Vesh Agent's server, and it isn't stored."},
}};

constexpr std::array<SettingsPane, 7> kOrder{SettingsPane::General,       SettingsPane::Appearance,
                                             SettingsPane::Notch,         SettingsPane::Notifications,
                                             SettingsPane::Permissions,   SettingsPane::Account,
                                             SettingsPane::About};

// The member strings reach QML unchanged as each row's "member" field, so they must match the
// names the view reads and writes.
constexpr std::array<PaneRow, 2> kGeneral{{
    {"Open Vesh Agent when you log in", "launchAtLogin", RowKind::Switch},
    {"Show icon in the system tray", "showMenuBarIcon", RowKind::Switch},
}};
constexpr std::array<PaneRow, 3> kNotch{{
    {"Show Vesh Agent in the notch", "notchEnabled", RowKind::Switch},
    {"Expand on hover", "notchExpandOnHover", RowKind::Switch},
    {"Open when an agent needs permission", "notchOpenOnApproval", RowKind::Switch},
}};
constexpr std::array<PaneRow, 2> kNotifications{{
    {"When an agent needs permission", "notifyOnPermission", RowKind::Switch},
    {"When an agent finishes", "notifyOnFinish", RowKind::Switch},
}};
// These rows have no member; SettingsPanes::rows fills their text from version() and
// computerName().
constexpr std::array<PaneRow, 2> kAbout{{
    {"Version", nullptr, RowKind::Version},
    {"This computer", nullptr, RowKind::ComputerName},
}};

// An unmatched value, such as an out-of-range int cast from QML, falls back to the General entry,
// so title and symbol are never null.
const PaneInfo& paneInfo(SettingsPane pane) {
  for (const auto& p : kPanes)
    if (p.pane == pane) return p;
  return kPanes.front();
}

}  // namespace

QString paneTitle(SettingsPane pane) { return QString::fromUtf8(paneInfo(pane).title); }
QString paneSymbol(SettingsPane pane) { return QString::fromUtf8(paneInfo(pane).symbol); }
std::span<const SettingsPane> allPanes() { return kOrder; }

// Appearance, Permissions and Account get an empty span, and so does any value outside the enum.
std::span<const PaneRow> paneRows(SettingsPane pane) {
  switch (pane) {
    case SettingsPane::General: return kGeneral;
    case SettingsPane::Notch: return kNotch;
    case SettingsPane::Notifications: return kNotifications;
    case SettingsPane::About: return kAbout;
    default: return {};
  }
}

QString paneCaption(SettingsPane pane) {
  const char* caption = paneInfo(pane).caption;
  return caption ? QString::fromUtf8(caption) : QString();
}

QString versionText(const char* compiledIn) {
  const QString version = QString::fromUtf8(compiledIn ? compiledIn : "").trimmed();
  return version.isEmpty() ? QStringLiteral("—") : version;
}

// Each map carries the pane as an int, which QML passes back to rows, title and caption, plus its
// raw string from app::rawValue.
QVariantList SettingsPanes::panes() const {
  QVariantList list;
  for (SettingsPane pane : kOrder)
    list.append(QVariantMap{{QStringLiteral("pane"), static_cast<int>(pane)},
                            {QStringLiteral("raw"), app::rawValue(pane)},
                            {QStringLiteral("title"), paneTitle(pane)},
                            {QStringLiteral("symbol"), paneSymbol(pane)}});
  return list;
}

QVariantList SettingsPanes::rows(int pane) const {
  QVariantList list;
  for (const auto& row : paneRows(SettingsPane(pane))) {
    QString text;
    // Only Version and ComputerName rows get text. Switch rows keep an empty text and are reported
    // as "switch"; every other kind is reported as "value".
    if (row.kind == RowKind::Version) text = version();
    if (row.kind == RowKind::ComputerName) text = computerName();
    list.append(QVariantMap{{QStringLiteral("title"), QString::fromUtf8(row.title)},
                            {QStringLiteral("kind"), row.kind == RowKind::Switch ? QStringLiteral("switch")
                                                                               : QStringLiteral("value")},
                            {QStringLiteral("member"), QString::fromLatin1(row.member ? row.member : "")},
                            {QStringLiteral("text"), text}});
  }
  return list;
}

QString SettingsPanes::version() const { return versionText(config::kVersion); }
QString SettingsPanes::computerName() const { return kit::format::macName(); }

}  // namespace vesh::dashboard
