/*
 * Turns the stored always-allow rules into view rows and forwards removals to the model. ruleRows
 * does the conversion, and SettingsRules wraps it for QML.
 */
#include "app/dashboard/settings/settings_rules.h"

#include "app/model/app_model.h"

#include <QVariantMap>

namespace vesh::dashboard {

// An empty pattern shows as "any" and is flagged. The pattern field keeps the stored empty value
// so that removal can match it.
QList<RuleRow> ruleRows(const QList<app::AllowRuleItem>& rules) {
  QList<RuleRow> rows;
  for (const auto& rule : rules)
    rows.append({rule.tool, rule.pattern, rule.pattern.isEmpty() ? QStringLiteral("any") : rule.pattern,
                 rule.pattern.isEmpty()});
  return rows;
}

QVariantList SettingsRules::rows(app::Preferences* preferences) const {
  QVariantList list;
  if (!preferences) return list;
  for (const auto& row : ruleRows(preferences->allowRules()))
    list.append(QVariantMap{{QStringLiteral("tool"), row.tool},
                            {QStringLiteral("pattern"), row.pattern},
                            {QStringLiteral("shown"), row.shown},
                            {QStringLiteral("any"), row.any}});
  return list;
}

// A null model does nothing. The rule is rebuilt from tool and the stored pattern, not from the
// shown text.
void SettingsRules::remove(app::AppModel* model, const QString& tool, const QString& pattern) const {
  if (model) model->removeAllowRule({tool, pattern});
}

}  // namespace vesh::dashboard
