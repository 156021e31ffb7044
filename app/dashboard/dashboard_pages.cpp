/*
 * Keeps a static table of texts, symbols and QML file URLs indexed by DashboardPage's integer
 * value, and serves it both to C++ through the free page* functions and to QML through the Pages
 * singleton, which takes plain ints. The kPages order must match the enum because text() indexes
 * it directly. The free functions fall back to the first entry for an out-of-range page, while the
 * Pages methods return an empty string for one.
 */
#include "app/dashboard/dashboard_pages.h"

#include <QtQml/qqmlextensionplugin.h>

// The window loads the other pages' files by URL from their modules; a static
// QML plugin is found only when it is named.
Q_IMPORT_QML_PLUGIN(Vesh_UsagePlugin)
Q_IMPORT_QML_PLUGIN(Vesh_SettingsPlugin)
Q_IMPORT_QML_PLUGIN(Vesh_VoicePlugin)
Q_IMPORT_QML_PLUGIN(Vesh_WorkspacePlugin)

namespace vesh::dashboard {
namespace {

// Plain C strings let the table be constexpr; they become QStrings through fromUtf8 only when
// asked for.
struct PageText {
  const char* title;
  const char* subtitle;
  const char* symbol;
  const char* selectedSymbol;
  const char* file;
};

// In the order of DashboardPage.
constexpr PageText kPages[] = {
    {"Overview", "Agents talk. You decide.", "house", "house.fill", "qrc:/Vesh/Dashboard/OverviewPage.qml"},
    {"Usage", "Track spend and catch limits before they hit.", "chart.xyaxis.line", "chart.xyaxis.line",
     "qrc:/Vesh/Usage/UsagePage.qml"},
    {"Board", "Sessions grouped by status.", "rectangle.split.3x1", "rectangle.split.3x1.fill",
     "qrc:/Vesh/Usage/BoardPage.qml"},
    {"Tovi", "The voice that tells you what your agents did.", "waveform", "waveform", "qrc:/Vesh/Voice/VoicePage.qml"},
    {"Servers", "Local dev servers listening on this computer.", "server.rack", "server.rack",
     "qrc:/Vesh/Workspace/ServersPage.qml"},
    {"Routes", "Jump to agent skills, commands, rules and config.", "folder", "folder.fill",
     "qrc:/Vesh/Workspace/RoutesPage.qml"},
    {"Settings", "How Vesh Agent looks, behaves and bills.", "gearshape", "gearshape.fill",
     "qrc:/Vesh/Settings/SettingsPage.qml"},
};
constexpr int kPageCount = int(std::size(kPages));

const PageText& text(DashboardPage page) {
  const int i = int(page);
  // An out-of-range value reads the first entry instead of past the table: DashboardPage(42) gets
  // "Overview".
  return kPages[i >= 0 && i < kPageCount ? i : 0];
}

std::optional<DashboardPage> fromInt(int page) {
  // Rejects anything outside 0..kPageCount - 1, such as -1 or 7, so a number from QML never
  // becomes an invalid enum value.
  if (page < 0 || page >= kPageCount) return std::nullopt;
  return DashboardPage(page);
}

}  // namespace

QString pageTitle(DashboardPage page) { return QString::fromUtf8(text(page).title); }
QString pageSubtitle(DashboardPage page) { return QString::fromUtf8(text(page).subtitle); }
QString pageSymbol(DashboardPage page) { return QString::fromUtf8(text(page).symbol); }
QString pageSelectedSymbol(DashboardPage page) { return QString::fromUtf8(text(page).selectedSymbol); }
QString pageFile(DashboardPage page) { return QString::fromUtf8(text(page).file); }

const QList<PageGroup>& pageGroups() {
  // Built once on first call and kept for the program's life, so the returned reference stays
  // valid.
  static const QList<PageGroup> groups{
      {QString(), {DashboardPage::Overview, DashboardPage::Usage}},
      {QStringLiteral("Planning"), {DashboardPage::Board}},
      {QStringLiteral("Voice"), {DashboardPage::Voice}},
      {QStringLiteral("Workspace"), {DashboardPage::Servers, DashboardPage::Routes, DashboardPage::Settings}},
  };
  return groups;
}

std::optional<DashboardPage> pageFromRaw(const QString& raw) { return app::dashboardPageFrom(raw); }

QVariantList Pages::groups() const {
  QVariantList list;
  for (const PageGroup& group : pageGroups()) {
    QVariantList pages;
    // Pages go to QML as integers, which the Q_INVOKABLE lookups below take back.
    for (DashboardPage page : group.pages) pages.append(int(page));
    list.append(QVariantMap{{QStringLiteral("heading"), group.heading}, {QStringLiteral("pages"), pages}});
  }
  return list;
}

// Each lookup checks the number through fromInt and gives an empty string for an unknown one,
// rather than the first-entry fallback of the free functions.
QString Pages::title(int page) const { return fromInt(page) ? pageTitle(*fromInt(page)) : QString(); }
QString Pages::subtitle(int page) const { return fromInt(page) ? pageSubtitle(*fromInt(page)) : QString(); }
QString Pages::symbol(int page, bool selected) const {
  if (!fromInt(page)) return {};
  return selected ? pageSelectedSymbol(*fromInt(page)) : pageSymbol(*fromInt(page));
}
QString Pages::file(int page) const { return fromInt(page) ? pageFile(*fromInt(page)) : QString(); }
// The raw value comes from app::rawValue, not from kPages.
QString Pages::raw(int page) const { return fromInt(page) ? app::rawValue(*fromInt(page)) : QString(); }

}  // namespace vesh::dashboard
