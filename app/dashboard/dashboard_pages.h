// What the shell shows for each dashboard page: header texts, sidebar
// symbols and the sidebar's groups, and the QML file that draws the page.
#pragma once

#include "app/model/choices.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vesh::dashboard {

using app::DashboardPage;

struct PageGroup {
  QString heading;  // empty: the group without a label
  QList<DashboardPage> pages;
};

QString pageTitle(DashboardPage page);
QString pageSubtitle(DashboardPage page);
QString pageSymbol(DashboardPage page);
QString pageSelectedSymbol(DashboardPage page);
// "qrc:/Vesh/Dashboard/OverviewPage.qml" and so on: the overview is beside
// Main.qml, the other pages are in their sub-folders' modules.
QString pageFile(DashboardPage page);
const QList<PageGroup>& pageGroups();
// Exact match of the raw value ("overview"); none for anything else.
std::optional<DashboardPage> pageFromRaw(const QString& raw);

// The table for QML: `Pages.groups` is [{heading, pages: [page numbers]}].
class Pages : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList groups READ groups CONSTANT)
 public:
  using QObject::QObject;
  QVariantList groups() const;
  Q_INVOKABLE QString title(int page) const;
  Q_INVOKABLE QString subtitle(int page) const;
  Q_INVOKABLE QString symbol(int page, bool selected) const;
  Q_INVOKABLE QString file(int page) const;
  Q_INVOKABLE QString raw(int page) const;
};

}  // namespace vesh::dashboard
