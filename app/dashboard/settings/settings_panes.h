// The settings page's panes: their titles and symbols, and the rows, controls
// and captions of the panes that are plain tables of settings.
#pragma once

#include "app/model/choices.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <span>

namespace vesh::dashboard {

// One row of a table pane. A switch names the member it reads and writes:
// a Preferences property, or "launchAtLogin" for the model's login item.
struct PaneRow {
  const char* title;
  const char* member;  // switch rows only
  enum class Kind { Switch, Version, ComputerName } kind;
};

QString paneTitle(app::SettingsPane pane);
QString paneSymbol(app::SettingsPane pane);
// The panes in the navigation's order.
std::span<const app::SettingsPane> allPanes();
// Empty for the panes with a layout of their own (appearance, permissions, account).
std::span<const PaneRow> paneRows(app::SettingsPane pane);
QString paneCaption(app::SettingsPane pane);
// The version compiled in, or "—" when the build has none.
QString versionText(const char* compiledIn);

class SettingsPanes : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
  Q_PROPERTY(QVariantList panes READ panes CONSTANT)
  Q_PROPERTY(QString version READ version CONSTANT)
  Q_PROPERTY(QString computerName READ computerName CONSTANT)

 public:
  using QObject::QObject;
  // [{pane, raw, title, symbol}]
  QVariantList panes() const;
  Q_INVOKABLE QString raw(int pane) const { return app::rawValue(app::SettingsPane(pane)); }
  Q_INVOKABLE QString title(int pane) const { return paneTitle(app::SettingsPane(pane)); }
  // [{title, kind: "switch" | "value", member, text}]
  Q_INVOKABLE QVariantList rows(int pane) const;
  Q_INVOKABLE QString caption(int pane) const { return paneCaption(app::SettingsPane(pane)); }
  QString version() const;
  QString computerName() const;
};

}  // namespace vesh::dashboard
