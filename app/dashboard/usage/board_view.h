// The board for QML: its three columns as card records (at most 30 each, the
// full counts beside them), built again whenever the live sessions or the
// usage report change, and the cards' tap and button actions.
#pragma once

#include "app/dashboard/usage/board.h"

#include <QColor>
#include "app/kit/theme.h"
#include "app/model/app_model.h"

#include <QAbstractListModel>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace vesh::app {
class AppModel;
}
namespace vesh::dashboard {

// The gap between a column's cards.
inline constexpr double kCardSpacing = 10;

// One column's cards as a list model whose rows are matched by session id:
// new cards move, insert, remove and update rows where they are, so the
// drawn cards stay and only a changed one is told.
class BoardCards : public QAbstractListModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("A board makes its columns.")
  Q_PROPERTY(int count READ count NOTIFY countChanged)
  // The cards' heights with the spacing between them.
  Q_PROPERTY(double fullHeight READ fullHeight NOTIFY fullHeightChanged)

 public:
  enum Role { EntryRole = Qt::UserRole + 1 };
  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QHash<int, QByteArray> roleNames() const override;

  int count() const { return int(cards_.size()); }
  double fullHeight() const { return fullHeight_; }
  // Card records, each with its "id".
  // Returns whether any card came, went, moved or changed.
  bool setCards(const QVariantList& cards);

 signals:
  void countChanged();
  void fullHeightChanged();

 private:
  QList<QVariantMap> cards_;
  double fullHeight_ = 0;
};

class BoardModel : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(vesh::app::AppModel* app READ app WRITE setApp NOTIFY appChanged)
  Q_PROPERTY(int workingCount READ workingCount NOTIFY changed)
  Q_PROPERTY(int needsYouCount READ needsYouCount NOTIFY changed)
  Q_PROPERTY(int doneCount READ doneCount NOTIFY changed)
  // Each column's cards, records {id, agent, title, lineIcon, lineText, tone,
  // model, branch, hasTokens, tokensText, hasCost, cost, time, cwd}.
  Q_PROPERTY(vesh::dashboard::BoardCards* workingCards READ workingCards CONSTANT)
  Q_PROPERTY(vesh::dashboard::BoardCards* needsYouCards READ needsYouCards CONSTANT)
  Q_PROPERTY(vesh::dashboard::BoardCards* doneCards READ doneCards CONSTANT)

 public:
  explicit BoardModel(QObject* parent = nullptr);

  app::AppModel* app() const { return app_; }
  void setApp(app::AppModel* app);
  int workingCount() const { return int(board_.working.size()); }
  int needsYouCount() const { return int(board_.needsYou.size()); }
  int doneCount() const { return int(board_.done.size()); }
  BoardCards* workingCards() { return &workingCards_; }
  BoardCards* needsYouCards() { return &needsYouCards_; }
  BoardCards* doneCards() { return &doneCards_; }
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
  BoardCards workingCards_, needsYouCards_, doneCards_;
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
