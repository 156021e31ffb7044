// The permissions pane's list of always-allow rules, as rows for the view.
#pragma once

#include "app/model/app_model.h"
#include "app/model/preferences.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace vesh::dashboard {

struct RuleRow {
  QString tool;
  QString pattern;  // as stored; may be empty
  QString shown;    // the pattern, or "any" for an empty one
  bool any = false;
  bool operator==(const RuleRow&) const = default;
};
// In stored order; duplicates stay (rows are told apart by position).
QList<RuleRow> ruleRows(const QList<app::AllowRuleItem>& rules);

class SettingsRules : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON

 public:
  using QObject::QObject;
  // [{tool, pattern, shown, any}]
  Q_INVOKABLE QVariantList rows(vesh::app::Preferences* preferences) const;
  // Removes every stored copy of the rule, through the model (which tells the engine).
  Q_INVOKABLE void remove(vesh::app::AppModel* model, const QString& tool, const QString& pattern) const;
};

}  // namespace vesh::dashboard
