// The notch's updates tab: the newest spoken updates of this run as rows.
#pragma once

#include "app/model/records.h"

#include <QColor>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::notch {

// updateRows keeps at most this many updates. A shorter history is returned whole.
inline constexpr int kShownUpdates = 8;

struct UpdateRow {
  Q_GADGET
  QML_VALUE_TYPE(updateRow)
  Q_PROPERTY(QString id READ idText CONSTANT)
  Q_PROPERTY(vesh::app::SpokenUpdate update MEMBER update CONSTANT)
  Q_PROPERTY(QString text READ text CONSTANT)
  Q_PROPERTY(QColor dot MEMBER dot CONSTANT)
  Q_PROPERTY(QString timeText MEMBER timeText CONSTANT)
 public:
  app::SpokenUpdate update;
  QColor dot;
  QString timeText;  // hours and minutes in the locale
  // The row's id is the update's idText, the value that playSymbol compares with playingId.
  QString idText() const { return update.idText(); }
  QString text() const { return update.text; }
  // Defaulted, so two rows are equal only when their update, dot and time text all are.
  bool operator==(const UpdateRow&) const = default;
};

QColor updateDot(app::SpeechKind kind);
// The first kShownUpdates of the history (newest first).
QList<UpdateRow> updateRows(const QList<app::SpokenUpdate>& history, const QString& locale);

class UpdateRowsModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QVariantList history READ history WRITE setHistory NOTIFY historyChanged)  // SpokenUpdate
  Q_PROPERTY(QVariantList rows READ rows NOTIFY historyChanged)                          // UpdateRow

 public:
  using QObject::QObject;

  QVariantList history() const { return history_; }
  void setHistory(const QVariantList& history);
  QVariantList rows() const { return rows_; }

  // An empty playingId means nothing is playing, so every row shows play, even a row whose id is
  // empty.
  Q_INVOKABLE QString playSymbol(const QString& id, const QString& playingId) const {
    return !playingId.isEmpty() && id == playingId ? QStringLiteral("pause.circle.fill")
                                                   : QStringLiteral("play.circle.fill");
  }

 signals:
  void historyChanged();

 private:
  // history_ holds the list exactly as given, including values that are not SpokenUpdate. rows_ is
  // derived only in setHistory, so both properties share one notify signal.
  QVariantList history_;
  QVariantList rows_;
};

}  // namespace vesh::notch

Q_DECLARE_METATYPE(vesh::notch::UpdateRow)
