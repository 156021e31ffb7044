/*
 * Turns spoken updates into rows for the updates tab. updateDot picks a colour from the kind.
 * updateRows keeps the first kShownUpdates and formats each one's time as hours and minutes in the
 * locale. UpdateRowsModel::setHistory drops any value that is not a SpokenUpdate, rebuilds every
 * row from the rest, and then emits historyChanged once.
 */
#include "app/notch/update_rows.h"

#include "app/kit/icu_dates.h"
#include "app/kit/theme.h"

namespace vesh::notch {

QColor updateDot(app::SpeechKind kind) {
  const kit::Theme* theme = kit::Theme::instance();
  switch (kind) {
    case app::SpeechKind::Approval: return theme->orange;
    case app::SpeechKind::StopFailure: return theme->red;
    case app::SpeechKind::Summary: break;
  }
  // Summary breaks out of the switch, and so does any value the switch does not name; both get the
  // notch green.
  return theme->notchGreen;
}

QList<UpdateRow> updateRows(const QList<app::SpokenUpdate>& history, const QString& locale) {
  QList<UpdateRow> rows;
  for (const app::SpokenUpdate& update : history.first(std::min<qsizetype>(history.size(), kShownUpdates)))
    rows.append({update, updateDot(update.kind), kit::formatInstant(update.at.toMSecsSinceEpoch(), "jm", locale)});
  return rows;
}

void UpdateRowsModel::setHistory(const QVariantList& history) {
  history_ = history;
  QList<app::SpokenUpdate> updates;
  for (const QVariant& v : history)
    if (v.metaType() == QMetaType::fromType<app::SpokenUpdate>()) updates.append(v.value<app::SpokenUpdate>());
  rows_.clear();
  for (const UpdateRow& row : updateRows(updates, kit::currentLocaleId())) rows_.append(QVariant::fromValue(row));
  emit historyChanged();
}

}  // namespace vesh::notch
