// The board for QML: its three columns as card records (at most 30 each, the
// full counts beside them), built again whenever the live sessions or the
// usage report change, and the cards' tap and button actions.
#pragma once

#include "app/dashboard/usage/board.h"

#include <QColor>
#include "app/kit/theme.h"
#include "app/model/app_model.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::app {
class AppModel;
}
namespace vesh::dashboard {

class BoardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vesh::app::AppModel* app READ app WRITE setApp NOTIFY appChanged)
  // Card records: {id, agent, title, lineIcon, lineText, tone, model, branch,
  // hasTokens, tokensText, hasCost, cost, time, cwd}.
  Q_PROPERTY(QVariantList working READ working NOTIFY changed)
  Q_PROPERTY(QVariantList needsYou READ needsYou NOTIFY changed)
  Q_PROPERTY(QVariantList done READ done NOTIFY changed)
  Q_PROPERTY(int workingCount READ workingCount NOTIFY changed)
  Q_PROPERTY(int needsYouCount READ needsYouCount NOTIFY changed)
  Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)

 public:
  explicit BoardModel(QObject* parent = nullptr);

  app::AppModel* app() const { return app_; }
  void setApp(app::AppModel* app);
  QVariantList working() const { return working_; }
  QVariantList needsYou() const { return needsYou_; }
  QVariantList done() const { return done_; }
  int workingCount() const { return int(board_.working.size()); }
  int needsYouCount() const { return int(board_.needsYou.size()); }
  int doneCount() const { return int(board_.done.size()); }
  const Board& board() const { return board_; }

  Q_INVOKABLE void rebuild();
  // A tap on the card with this id, and its terminal button.
  Q_INVOKABLE void tap(const QString& id) const;
  Q_INVOKABLE void openInTerminal(const QString& id) const;
  // A status line's colour in the palette: "green", "orange", "blue", "red".
  Q_INVOKABLE QColor toneColor(const QString& tone, const vesh::kit::ThemePalette& palette) const;

 signals:
  void appChanged();
  void changed();

 private:
  const BoardItem* find(const QString& id) const;
  void run(const TapPlan& plan, const BoardItem& item) const;

  QPointer<app::AppModel> app_;
  QList<QMetaObject::Connection> connections_;
  Board board_;
  QVariantList working_, needsYou_, done_;
};

}  // namespace vesh::dashboard

namespace vesh::dashboard {

// A card's height and the board's dashed outline, for QML.
class BoardCardLayout : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_SINGLETON
 public:
  using QObject::QObject;
  // Padding, header, status line and figures, plus the model and branch rows
  // when the card has them.
  Q_INVOKABLE static double height(const QVariantMap& item);
  // An SVG path of a rounded rectangle.
  Q_INVOKABLE static QString roundedRect(double x, double y, double width, double height, double radius);
};

}  // namespace vesh::dashboard
